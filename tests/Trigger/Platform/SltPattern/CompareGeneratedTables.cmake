# Runs the pattern table generator and compares its output with the checked-in source.
# Arguments: GENERATOR, CHECKED_IN, OUTPUT.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "GeneratePatternTables failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${CHECKED_IN} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${CHECKED_IN} differs from the generator output ${OUTPUT}; "
                      "rebuild it with the target RegeneratePatternTables")
endif()
