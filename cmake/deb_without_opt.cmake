# CPack runs this after it made the Debian package: the package's data must not list /opt
# itself, which no package owns (base-files makes it), or dpkg -P would try to remove it and
# warn that it is not empty. CPack lists every parent folder of every file, so the data
# archive is made again from the same files, in the same order, without that one entry.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} OUTPUT_VARIABLE output
                  COMMAND_ERROR_IS_FATAL ANY)
  set(output "${output}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work ${deb}.rebuild)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/data)
  run(ar x ${deb})
  if(NOT EXISTS ${work}/data.tar.gz)
    message(FATAL_ERROR "${deb}: no data.tar.gz in the package")
  endif()
  run(tar -tzf data.tar.gz)
  string(REGEX REPLACE "(^|\n)\\./opt/\n" "\\1" names "${output}")
  file(WRITE ${work}/names "${names}")
  run(tar -xpzf data.tar.gz -C data)
  run(tar -cf data.tar --format=gnu --owner=root:0 --group=root:0 -C data
          --no-recursion -T names)
  file(REMOVE ${work}/data.tar.gz)
  run(gzip -9n data.tar)
  file(REMOVE ${deb})
  run(ar rcD ${deb} debian-binary control.tar.gz data.tar.gz)
  file(REMOVE_RECURSE ${work})
endforeach()
