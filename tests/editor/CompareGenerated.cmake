# Runs GENERATOR on INPUT into OUTPUT and fails unless OUTPUT equals the COMMITTED file byte for byte.
execute_process(COMMAND ${GENERATOR} ${INPUT} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} makes; regenerate it (target corvane_regenerate_resources)")
endif()
