# Install layout, the version the programs print, and the Debian package.
#
# Everything goes under /opt/zeq unless a prefix is given: under /usr or /usr/local the
# programs would shadow the system's sort and gencat. The catalogs are the exception: they go
# to the absolute /etc/nls/locale/<locale>/, where the catalog lookup looks by default.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/zeq CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

add_compile_definitions(ZEQ_PACKAGE="${PROJECT_NAME}" ZEQ_VERSION="${PROJECT_VERSION}")

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package installs as a DESTDIR install does, so the absolute catalog paths land in it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "zeq")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "POSIX-style text sort with message catalogs, a WAV probe and a catalog compiler")
set(CPACK_PACKAGE_CONTACT "zeq developers <zeq@localhost>")
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The Debian package is for the native build.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME package.deb_holds_the_installed_files
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_package.sh ${CMAKE_CPACK_COMMAND}
                   ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
  set_tests_properties(package.deb_holds_the_installed_files PROPERTIES SKIP_RETURN_CODE 77)
endif()
