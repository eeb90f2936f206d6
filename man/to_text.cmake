# cmake -DGROFF=groff -DPAGE=sort.1 -DTEXT=sort.txt -P to_text.cmake: the page as plain
# ASCII text, laid out as man lays it out for 80 columns, without overstriking.
execute_process(COMMAND ${GROFF} -man -Tascii -rLL=78n -P-cbou ${PAGE}
                OUTPUT_FILE ${TEXT} COMMAND_ERROR_IS_FATAL ANY)
