# cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DNAME=... -DVERSION=... -DOUTPUT=page.1 -P man_page.cmake
# Makes page.1.gz from PROGRAM --help. help2man runs under a UTF-8 locale, or it writes "??"
# for every Turkish letter; the windowing system is not needed to print the help.
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND ${HELP2MAN} -L C.UTF-8 --no-info --section=1 --version-string=${VERSION}
          --name=${NAME} --output=${OUTPUT} ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM}: ${status}")
endif()
execute_process(COMMAND ${GZIP} -9 -n -f ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT}: ${status}")
endif()
