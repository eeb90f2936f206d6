# Install layout, the version the programs print, and the packages: a Debian package of the
# native build, a ZIP of a Windows build.
#
# Native: everything goes under /opt/zeq unless a prefix is given: under /usr or /usr/local
# the programs would shadow the system's sort and gencat. The catalogs are the exception: they
# go to the absolute /etc/nls/locale/<locale>/, where the catalog lookup looks by default.
# Windows: one folder to unzip anywhere; its catalogs lie under etc/nls/locale/, where the
# lookup finds them with ROOTDIR set to that folder, and its documents at its top.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/zeq CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)
if(WIN32)
  set(CATALOG_INSTALL_DIR etc/nls/locale)
  set(DOC_INSTALL_DIR .)
else()
  set(CATALOG_INSTALL_DIR /etc/nls/locale)
  set(DOC_INSTALL_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

add_compile_definitions(ZEQ_PACKAGE="${PROJECT_NAME}" ZEQ_VERSION="${PROJECT_VERSION}")

# `programs` builds every file the install copies out of the build. The install checks them
# all before it copies anything, so a build of sort alone never leaves half an installation.
add_custom_target(programs)
# install_from_build(TARGET [FILE...]): the install copies the FILEs that TARGET makes (by
# default its program).
function(install_from_build target)
  add_dependencies(programs ${target})
  set(files ${ARGN})
  if(NOT files)
    set(files $<TARGET_FILE:${target}>)
  endif()
  set_property(TARGET programs APPEND PROPERTY BUILT_FILES ${files})
endfunction()
install(CODE "
  set(built \"$<TARGET_GENEX_EVAL:programs,$<TARGET_PROPERTY:programs,BUILT_FILES>>\")
  foreach(file IN LISTS built)
    if(NOT EXISTS \"\${file}\")
      message(FATAL_ERROR \"Nothing installed: \${file} is not built; build everything the \"
                          \"install copies first: cmake --build ${CMAKE_BINARY_DIR} --target programs\")
    endif()
  endforeach()")

function(install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install_from_build(${target})
endfunction()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${DOC_INSTALL_DIR})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the zeqsort authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "POSIX-style text sort with message catalogs, a WAV probe and a catalog compiler")
set(CPACK_PACKAGE_CONTACT "zeqsort maintainers <maintainers@zeqsort.invalid>")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  include(cmake/WindowsZip.cmake)
else()
  include(cmake/DebianPackage.cmake)
endif()
include(CPack)
