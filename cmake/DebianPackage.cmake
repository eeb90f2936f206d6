# The Debian package of the native build, to Debian's conventions: the copyright file (in
# Debian's machine-readable format) and the changelog in /usr/share/doc/zeqsort and the
# lintian override, which only the package installs (component "debian"); the files under
# /etc as conffiles; manual pages and changelog compressed with gzip -9n; an extended
# description. Everything else lies in
# /opt, where add-on software belongs, so that it never replaces the system's sort; the
# package does not claim /opt itself.

set(CPACK_GENERATOR DEB)
# The package installs as a DESTDIR install does, so the absolute catalog paths land in it:
# first the whole install, then the files of the package alone.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_INSTALL_CMAKE_PROJECTS ${CMAKE_BINARY_DIR} ${PROJECT_NAME} ALL /
                                 ${CMAKE_BINARY_DIR} ${PROJECT_NAME} debian /)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_without_opt.cmake)
set(CPACK_PACKAGE_DESCRIPTION [[
sort orders the lines of text files by the whole line or by key fields,
checks order and merges sorted files. Its work area is fixed: larger input
is sorted into runs on temporary files and combined by a five-way polyphase
merge. Its numbered messages can be translated through message catalogs; a
French catalog is included.

The package also holds sndprobe, which prints the length, bits per sample and
rate of an 8000 Hz mono PCM WAV file, and gencat, the catalog compiler.

Everything is installed under /opt/zeq, so the system's sort and gencat stay
as they are.]])

# gzip_file(TARGET SOURCE OUTPUT): OUTPUT (ending in .gz) is SOURCE compressed as Debian
# wants it: gzip -9n, without a name or time stamp, so the same source gives the same bytes.
function(gzip_file target source output)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  install_from_build(${target} ${output})
endfunction()

set(debian_doc ${CMAKE_BINARY_DIR}/debian)
add_custom_command(OUTPUT ${debian_doc}/changelog.txt
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${CPACK_PACKAGE_CONTACT}
          -DOUTPUT=${debian_doc}/changelog.txt -P ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake
  VERBATIM)
gzip_file(debian_changelog ${debian_doc}/changelog.txt ${debian_doc}/changelog.gz)

# The copyright file carries the license text of LICENSE after its copyright line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*\nPermission" "Permission" license "${license}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
file(WRITE ${debian_doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: 2026 the zeqsort authors
License: Expat
 ${license}
")
install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.gz
        DESTINATION /usr/share/doc/${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)

# lintian reports every file and folder under /opt (dir-or-file-in-opt), where this package
# belongs on purpose, and /opt missing from the package (missing-intermediate-directory),
# which it leaves out on purpose (see deb_without_opt.cmake). The override silences those
# two tags there alone.
string(REGEX REPLACE "^/" "" prefix_path ${CMAKE_INSTALL_PREFIX})
file(WRITE ${debian_doc}/lintian-override
     "${PROJECT_NAME}: dir-or-file-in-opt [${prefix_path}/*]\n"
     "${PROJECT_NAME}: missing-intermediate-directory [opt/]\n")
install(FILES ${debian_doc}/lintian-override DESTINATION /usr/share/lintian/overrides
        RENAME ${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)

# Every file installed under /etc is a conffile: dpkg keeps what a user changed in it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_doc}/conffiles)
function(write_conffiles)
  get_property(files GLOBAL PROPERTY CONFIG_FILES)
  list(JOIN files "\n" text)
  file(WRITE ${debian_doc}/conffiles "${text}\n")
endfunction()
cmake_language(DEFER CALL write_conffiles)

# The package must hold the programs, the manual pages, the documents and the catalogs where
# the default lookup finds them.
add_test(NAME package.deb_holds_the_installed_files
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_package.sh ${CMAKE_CPACK_COMMAND}
                 ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
set_tests_properties(package.deb_holds_the_installed_files PROPERTIES SKIP_RETURN_CODE 77)
