# A rate the plug-in cannot run, asked for with --rate or carried by an input file, ends the run with an error
# before anything is written; the highest rate it runs renders.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A mono 16-bit WAV file of 16 silent samples at 384 kHz.
string(REPEAT "\\x00" 32 silence)
execute_process(COMMAND printf
    "RIFF\\x44\\x00\\x00\\x00WAVEfmt \\x10\\x00\\x00\\x00\\x01\\x00\\x01\\x00\\x00\\xdc\\x05\\x00\\x00\\xb8\\x0b\\x00\\x02\\x00\\x10\\x00data\\x20\\x00\\x00\\x00${silence}"
    OUTPUT_FILE "${WORK_DIR}/384kHz.wav" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot write the 384 kHz input file")
endif()

function(expect_rejected expected_message)
    execute_process(COMMAND "${HOST}" ${ARGN} --output=out.wav --save-state=out.state WORKING_DIRECTORY "${WORK_DIR}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0)
        message(FATAL_ERROR "corvane-host ${ARGN} rendered: ${output}")
    endif()
    string(FIND "${output}" "${expected_message}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "corvane-host ${ARGN} failed without saying \"${expected_message}\": ${output}")
    endif()
    foreach(written out.wav out.state)
        if(EXISTS "${WORK_DIR}/${written}")
            message(FATAL_ERROR "corvane-host ${ARGN} wrote ${written}")
        endif()
    endforeach()
endfunction()

expect_rejected("--rate must lie within 8000 .. 192000" --rate=384000)
expect_rejected("--rate must lie within 8000 .. 192000" --rate=192001)
expect_rejected("--rate must lie within 8000 .. 192000" --rate=4000)
expect_rejected("384kHz.wav is at 384000 Hz, a rate the plug-in cannot run: it runs at 8000 .. 192000 Hz"
                --input=384kHz.wav)

execute_process(COMMAND "${HOST}" --rate=192000 --tail=0 --output=highest.wav WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${WORK_DIR}/highest.wav")
    message(FATAL_ERROR "corvane-host did not render at 192000 Hz (${result}): ${output}")
endif()
