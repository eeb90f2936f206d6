# cmake -DCHANGELOG=CHANGELOG.md -DVERSION=1.0.0 -DMAINTAINER="name <address>" -DOUTPUT=file
#       -P debian_changelog.cmake
# Debian's changelog of the package: one entry for VERSION, dated as its heading in
# CHANGELOG.md ("## VERSION — DATE"), then CHANGELOG.md itself as the old changelog.
file(READ ${CHANGELOG} text)
string(REPLACE "." "\\." version_pattern ${VERSION})
if(NOT text MATCHES "\n## ${version_pattern} [^0-9\n]*([0-9]+-[0-9]+-[0-9]+)")
  message(FATAL_ERROR "${CHANGELOG} has no heading \"## ${VERSION} — DATE\"")
endif()
execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_1} OUTPUT_VARIABLE date
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${OUTPUT} "zeqsort (${VERSION}) unstable; urgency=medium

  * Release ${VERSION}; its changes are listed below.

 -- ${MAINTAINER}  ${date}

Old Changelog:
${text}")
