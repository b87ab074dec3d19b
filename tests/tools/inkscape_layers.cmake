# Opens an exported SVG in Inkscape (headless) and checks that its top-level groups are
# layers there, in order: Inkscape selects layers only when they carry its layer attributes.
# Variables: EXPORTER, INKSCAPE, INPUT, OUT_DIR.
file(MAKE_DIRECTORY ${OUT_DIR})
execute_process(COMMAND ${EXPORTER} --place-labels --legend -o ${OUT_DIR}/layers.svg ${INPUT}
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "export failed (${status}): ${err}")
endif()
execute_process(COMMAND ${INKSCAPE} "--actions=select-all:layers;select-list" ${OUT_DIR}/layers.svg
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "inkscape failed (${status})")
endif()
string(REGEX MATCHALL "[a-z]+ cloned:" found "${out}")
string(REPLACE " cloned:" "" found "${found}")
set(expected boxes hairlines strokes leaders labels legend)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "Inkscape's layers: '${found}', expected '${expected}'")
endif()
