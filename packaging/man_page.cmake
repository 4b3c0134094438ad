# cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DNAME=... -DVERSION=... -DOUTPUT=page.1 -P man_page.cmake
# Makes page.1.gz from PROGRAM --help. help2man lays out the overview (description, options);
# the commands' part, from the first line that starts with the program's name, goes into a
# COMMANDS section line for line, as --help prints it, because help2man would join each
# command's usage lines into one. help2man runs under a UTF-8 locale, or it writes "??" for
# every Turkish letter; the windowing system is not needed to print the help.
set(ENV{QT_QPA_PLATFORM} offscreen)
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help: ${status}")
endif()

set(overview "${help}")
set(commands "")
string(REGEX MATCH "\n${name} [^\n]*" first_command "${help}")
if(first_command)
  string(FIND "${help}" "${first_command}" at)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${help}" 0 ${at} overview)
  string(SUBSTRING "${help}" ${at} -1 commands)
endif()

# help2man reads the overview from a stand-in of the program's name.
set(work ${OUTPUT}.work)
file(REMOVE_RECURSE ${work})
file(WRITE ${work}/overview.txt "${overview}")
file(WRITE ${work}/${name} "#!/bin/sh\nexec cat '${work}/overview.txt'\n")
file(CHMOD ${work}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(include_option)
if(commands)
  # Verbatim roff: backslashes and minus signs escaped, no line taken for a request.
  string(REPLACE "\\" "\\e" commands "${commands}")
  string(REPLACE "-" "\\-" commands "${commands}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" commands "${commands}")
  file(WRITE ${work}/commands.h2m "[COMMANDS]\n.nf\n${commands}.fi\n")
  set(include_option --include=${work}/commands.h2m)
endif()

execute_process(
  COMMAND ${HELP2MAN} -L C.UTF-8 --no-info --section=1 --version-string=${VERSION}
          --name=${NAME} ${include_option} --output=${OUTPUT} ${work}/${name}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM}: ${status}")
endif()
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${GZIP} -9 -n -f ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT}: ${status}")
endif()
