# Exports one map as JSON, SVG and PNG (formats from the extensions) and checks each file:
# the JSON parses and has strokes and labels; the SVG is well-formed XML with one polygon per
# stroke and one text per label; the PNG has the PNG signature and the requested size.
# Variables: EXPORTER, INPUT, OUT_DIR, XMLLINT (may be empty), WITH_PNG (ON/OFF).
file(MAKE_DIRECTORY ${OUT_DIR})

function(run_export out)
  execute_process(COMMAND ${EXPORTER} ${ARGN} -o ${out} ${INPUT}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "export to ${out} failed (${status}): ${err}")
  endif()
endfunction()

run_export(${OUT_DIR}/map.json)
file(READ ${OUT_DIR}/map.json json)
string(JSON strokes LENGTH "${json}" strokes)
string(JSON labels LENGTH "${json}" labels)
if(strokes EQUAL 0 OR labels EQUAL 0)
  message(FATAL_ERROR "JSON has ${strokes} strokes and ${labels} labels")
endif()
string(JSON points LENGTH "${json}" strokes 0 points)
string(JSON width GET "${json}" strokes 0 width)
string(JSON text GET "${json}" labels 0 text)
if(NOT points EQUAL 4 OR width STREQUAL "" OR text STREQUAL "")
  message(FATAL_ERROR "JSON stroke or label malformed")
endif()

# Equal minimum and maximum make every stroke that width.
run_export(${OUT_DIR}/even.json --min-width 0.25 --max-width 0.25)
file(READ ${OUT_DIR}/even.json even)
string(JSON evenWidth GET "${even}" strokes 0 width)
math(EXPR last "${strokes} - 1")
string(JSON evenLast GET "${even}" strokes ${last} width)
if(NOT evenWidth STREQUAL "0.25" OR NOT evenLast STREQUAL "0.25")
  message(FATAL_ERROR "--min-width/--max-width not applied: ${evenWidth}, ${evenLast}")
endif()

run_export(${OUT_DIR}/map.svg)
if(XMLLINT)
  execute_process(COMMAND ${XMLLINT} --noout --nonet ${OUT_DIR}/map.svg
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "SVG is not well-formed XML: ${err}")
  endif()
endif()
file(READ ${OUT_DIR}/map.svg svg)
string(REGEX MATCHALL "<polygon " polygons "${svg}")
string(REGEX MATCHALL "<text " texts "${svg}")
list(LENGTH polygons polygonCount)
list(LENGTH texts textCount)
if(NOT polygonCount EQUAL strokes OR NOT textCount EQUAL labels)
  message(FATAL_ERROR "SVG has ${polygonCount} polygons and ${textCount} texts for "
                      "${strokes} strokes and ${labels} labels")
endif()

if(WITH_PNG)
  run_export(${OUT_DIR}/map.png --size 320x200 --boxes)
  file(READ ${OUT_DIR}/map.png head LIMIT 24 HEX)
  # Signature, IHDR length and type, then width 320 and height 200 as big-endian integers.
  if(NOT head STREQUAL "89504e470d0a1a0a0000000d4948445200000140000000c8")
    message(FATAL_ERROR "not a 320 x 200 PNG: ${head}")
  endif()
endif()
