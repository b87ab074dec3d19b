# expect_run(STATUS ERROR_REGEX COMMAND...): runs the command and fails the script unless it
# exits with STATUS and its standard error matches ERROR_REGEX.
function(expect_run expected_status expected_error)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${ARGN}: exit ${status}, expected ${expected_status}: ${err}")
  endif()
  if(NOT err MATCHES "${expected_error}")
    message(FATAL_ERROR "${ARGN}: message '${err}' does not match '${expected_error}'")
  endif()
endfunction()
