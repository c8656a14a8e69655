execute_process(COMMAND ${CMAKE_COMMAND} -E env "LV2_PATH=${BUNDLE_DIR}" "${LV2INFO}" "${URI}"
                RESULT_VARIABLE result OUTPUT_VARIABLE info ERROR_VARIABLE info)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${result}): ${info}")
endif()

string(REGEX MATCH "Presets:[^:]*" presets "${info}")
foreach(name BlackHole ConcertHall BrightHall DeepBlueDay Chorus BigReverse TajMahal OctaveUpDown)
    string(FIND "${presets}" "${name}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "no preset ${name} in:\n${info}")
    endif()
endforeach()
