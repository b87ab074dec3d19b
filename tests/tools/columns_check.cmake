# Several count columns: flowmap-import writes a map for each of a range of columns, a range
# of one is a plain map, and flowmap-export makes a page of the stream from a pipe; the other
# formats refuse it. Variables: IMPORTER, EXPORTER, LOCATIONS, FLOWS, OUT_DIR.
file(MAKE_DIRECTORY ${OUT_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)

set(import ${IMPORTER} ${LOCATIONS} ${FLOWS} --origin SOM)
expect_run(0 "" ${import} --column count=2007:2009 -o ${OUT_DIR}/years.flm)
file(READ ${OUT_DIR}/years.flm years)
if(NOT years MATCHES "^=column 2007\n#[^\n]*\n#[^\n]*\nMogadishu; Somalia, 45.34, 2.04\n.*\n=column 2008\n.*\n=column 2009\n")
  message(FATAL_ERROR "not a map for each column: ${years}")
endif()
expect_run(0 "" ${import} --column count=2009:2009 -o ${OUT_DIR}/one.flm)
file(READ ${OUT_DIR}/one.flm one)
if(one MATCHES "=column" OR NOT one MATCHES "\nAddis \"Ababa\", 38.75, 9.03, 80\n")
  message(FATAL_ERROR "a range of one column is not a plain map: ${one}")
endif()
expect_run(2 "--column count=2009:2007: no count column '2007' at or after '2009' \\(the count columns: 2007, 2008, 2009\\)"
           ${import} --column count=2009:2007)

# The pipe of the README: flowmap-import … -o - | flowmap-export --format html -o page.html -
execute_process(COMMAND ${import} --column count=2007:2009 -o -
                COMMAND ${EXPORTER} --format html --legend -o ${OUT_DIR}/years.html -
                RESULTS_VARIABLE statuses ERROR_VARIABLE err)
if(NOT statuses STREQUAL "0;0")
  message(FATAL_ERROR "the pipe failed (${statuses}): ${err}")
endif()
file(READ ${OUT_DIR}/years.html page)
if(NOT page MATCHES "<input id=\"column\" type=\"range\" min=\"0\" max=\"2\"" OR
   NOT page MATCHES "<th scope=\"col\">2007</th><th scope=\"col\">2008</th><th scope=\"col\">2009</th>")
  message(FATAL_ERROR "the page has no slider through the three columns")
endif()
expect_run(2 "years.flm holds a map for each of 3 count columns; only a web page \\(--format html\\) shows them"
           ${EXPORTER} -o ${OUT_DIR}/years.svg ${OUT_DIR}/years.flm)
if(EXISTS ${OUT_DIR}/years.svg)
  message(FATAL_ERROR "a refused export left a file")
endif()
