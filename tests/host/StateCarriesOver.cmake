# Run 1 picks a program and a value and saves the state; run 2 restores it and saves it again unchanged.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_host)
    execute_process(COMMAND "${HOST}" ${ARGN} WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "corvane-host ${ARGN} failed (${result}): ${output}")
    endif()
endfunction()

run_host(--program=3 --feedback=0.25 --tail=0.05 --output=first.wav --save-state=first.state)
run_host(--load-state=first.state --tail=0.05 --output=second.wav --save-state=second.state)

file(READ "${WORK_DIR}/first.state" first HEX)
file(READ "${WORK_DIR}/second.state" second HEX)
if(NOT first STREQUAL second)
    message(FATAL_ERROR "the restored state was saved differently:\n${first}\n${second}")
endif()

file(STRINGS "${WORK_DIR}/first.state" text)
foreach(expected "currentProgram=\"3\"" "parameter2=\"0.25\"" "parameter9=\"0.5\"")
    string(FIND "${text}" "${expected}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "the saved state lacks ${expected}: ${text}")
    endif()
endforeach()
