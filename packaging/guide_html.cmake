# cmake -DCMARK_GFM=... -DINPUT=guide.md -DOUTPUT=guide.html -P guide_html.cmake
# The user guide as one HTML page: the Markdown's first heading is its title, its pictures
# stay relative, so the page works beside the Markdown and its screenshots/ folder, and in the
# programs, which carry it with its pictures.
execute_process(
  COMMAND ${CMARK_GFM} --extension table --extension autolink ${INPUT}
  OUTPUT_VARIABLE body
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark-gfm ${INPUT}: ${status}")
endif()
file(STRINGS ${INPUT} headings REGEX "^# " LIMIT_COUNT 1 ENCODING UTF-8)
string(REGEX REPLACE "^# " "" title "${headings}")
file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"tr\">
<head>
<meta charset=\"utf-8\">
<title>${title}</title>
<style>
body { font-family: 'DejaVu Sans', sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.5; }
img { max-width: 100%; border: 1px solid #ccc; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: 0.2em 0.5em; vertical-align: top; }
code, pre { background: #f4f4f4; }
pre { padding: 0.5em; overflow-x: auto; }
</style>
</head>
<body>
${body}</body>
</html>
")
