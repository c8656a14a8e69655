# Configures mend-project against stand-ins for JUCE's module files, once for the mends that must work and once
# for each one that must stop the configure step.
cmake_policy(VERSION 3.22)
file(REMOVE_RECURSE "${WORK}")
set(modules "${WORK}/modules")

# JUCE's files end their lines with CR LF.
function(write_module_file path text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${modules}/${path}" "${text}")
endfunction()

write_module_file(mod/once.h "#pragma once\nconst auto mapping = map[busIndex];\nint after;\n")
write_module_file(mod/referenced.h "const auto& mapping = map[busIndex];\n")
write_module_file(mod/threeMends.h "int first = 1;\nint second = 2;\nint third = 3;\n")
write_module_file(mod/generated.cpp "#include \"Generated.h\"\nbuffer.setSize (n, true);\n")
write_module_file(mod/neither.h "int other;\n")
write_module_file(mod/twice.h "int x = 0;\nint x = 0;\n")
write_module_file(mod/besideItself.h "#include \"beside.h\"\nint x = 0;\n")
write_module_file(mod/beside.h "int beside;\n")

function(configure case expectedFailure)
    execute_process(COMMAND ${CMAKE_COMMAND} -G "${GENERATOR}" -S "${CMAKE_CURRENT_LIST_DIR}/mend-project"
                            -B "${WORK}/${case}" -DREPOSITORY=${REPOSITORY} -DMODULES=${modules} -DCASE=${case}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expectedFailure STREQUAL "")
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "case ${case} failed:\n${output}")
        endif()
    else()
        # CMake wraps a message's lines where it likes.
        string(REGEX REPLACE "[ \t\r\n]+" " " flowing "${output}")
        string(FIND "${flowing}" "${expectedFailure}" found)
        if(result EQUAL 0 OR found EQUAL -1)
            message(FATAL_ERROR "case ${case} should stop with '${expectedFailure}':\n${output}")
        endif()
    endif()
endfunction()

configure(mends "")
configure(neither "this text is not in")
configure(twice "occurs more than once")
configure(besideItself "includes \"beside.h\" from its own folder")
