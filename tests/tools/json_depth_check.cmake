# The layout JSON of deep trees reads with jq and Python's json module, both of which refuse
# deeply nested documents: the Atlanta flights as a spiral tree, and a map of places on one ray
# from the source, where each place hangs under the one before it, in both layouts.
# Arguments: EXPORTER, INPUT (a map), OUT_DIR, JQ, PYTHON.
file(MAKE_DIRECTORY ${OUT_DIR})
set(ray "S, 0, 0\n")
foreach(i RANGE 1 3000)
  string(APPEND ray "D${i}, ${i}, ${i}, 1\n")
endforeach()
file(WRITE ${OUT_DIR}/ray.flm "${ray}")

foreach(run "spiral;${INPUT}" "spiral;${OUT_DIR}/ray.flm" "clustered;${OUT_DIR}/ray.flm")
  list(GET run 0 layout)
  list(GET run 1 map)
  set(json ${OUT_DIR}/deep.json)
  execute_process(COMMAND ${EXPORTER} --layout ${layout} -o ${json} ${map}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${layout} ${map}: export failed: ${error}")
  endif()
  # Every node but the first names an earlier one as its parent.
  execute_process(
    COMMAND ${JQ} -e "(.nodes[0].parent == -1) and ([.nodes | to_entries[1:][] | select(.value.parent < 0 or .value.parent >= .key)] | length == 0)"
            ${json}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${layout} ${map}: jq: ${output}${error}")
  endif()
  execute_process(
    COMMAND ${PYTHON} -c "import json, sys; d = json.load(open(sys.argv[1])); assert d['nodes'][-1]['kind'] in ('destination', 'edge_route', 'cluster')"
            ${json}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${layout} ${map}: Python's json: ${error}")
  endif()
endforeach()
