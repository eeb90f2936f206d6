# The ZIP of a Windows build: one folder, zeqsort-<version>-win64 (or -win32), that holds
# bin/ with the programs, etc/nls/locale/ with the catalogs, man/ with the manual pages as
# plain text, and the README, the changelog and the license.
set(CPACK_GENERATOR ZIP)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
