# cmake -DGROFF=groff -DPAGE=sort.1 -DTEXT=sort.txt -P to_text.cmake: the page as UTF-8 text
# with CR LF line ends, laid out as man lays it out for 80 columns, without overstriking.
# UTF-8 keeps every character the page names (an ASCII rendering drops the accented letters);
# a warning of groff's fails the build, as it fails the page's lint.
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -rLL=78n -P-cbou ${PAGE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings COMMAND_ERROR_IS_FATAL ANY)
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff warns:\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
