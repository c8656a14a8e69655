# Configure-time mends of Debian's JUCE, for faults that JUCE's own hooks cannot reach. JUCE's file is never
# changed: a copy with exact texts replaced is written into the build tree, at the same path below
# ${CMAKE_BINARY_DIR}/juce-mended as below JUCE's module folder, so that the caller can put it ahead of the original.
#
#   corvane_mend_juce_file(<path below the module folder> <variable for the copy's path>
#                          REPLACE <exact text> WITH <new text> [REPLACE <exact text> WITH <new text> ...])
#
# Each text must occur exactly once in JUCE's file, or configuring stops: a JUCE that differs there needs the
# mend looked at again. A text whose replacement JUCE's file already holds is left as it is. Line endings are
# compared as LF (Debian's JUCE sources have CRLF); the copy is written with LF and only when its content changes,
# so that a new configure run does not rebuild it.
function(corvane_mend_juce_file relative_path result_variable)
    set(original "${JUCE_MODULES_DIR}/${relative_path}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "JUCE mend: ${original} does not exist")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")

    # Arguments are read one by one from ARGV<n>: C++ texts hold semicolons, which a CMake list would split at.
    math(EXPR remainder "(${ARGC} - 2) % 4")
    if(ARGC LESS 6 OR NOT remainder EQUAL 0)
        message(FATAL_ERROR "JUCE mend of ${relative_path}: expected REPLACE <text> WITH <text> pairs")
    endif()

    math(EXPR last_pair "${ARGC} - 4")
    foreach(index RANGE 2 ${last_pair} 4)
        math(EXPR old_index "${index} + 1")
        math(EXPR with_index "${index} + 2")
        math(EXPR new_index "${index} + 3")
        if(NOT "${ARGV${index}}" STREQUAL "REPLACE" OR NOT "${ARGV${with_index}}" STREQUAL "WITH")
            message(FATAL_ERROR "JUCE mend of ${relative_path}: expected REPLACE <text> WITH <text> pairs")
        endif()
        set(old_text "${ARGV${old_index}}")
        set(new_text "${ARGV${new_index}}")

        string(FIND "${text}" "${new_text}" already_mended)
        if(NOT already_mended EQUAL -1)
            continue()
        endif()

        string(FIND "${text}" "${old_text}" first)
        string(FIND "${text}" "${old_text}" last REVERSE)
        if(first EQUAL -1)
            message(FATAL_ERROR "JUCE mend of ${relative_path}: this text is not in ${original}:\n${old_text}")
        endif()
        if(NOT first EQUAL last)
            message(FATAL_ERROR "JUCE mend of ${relative_path}: this text occurs more than once in ${original}:\n${old_text}")
        endif()
        string(REPLACE "${old_text}" "${new_text}" text "${text}")
    endforeach()

    set(copy "${CMAKE_BINARY_DIR}/juce-mended/${relative_path}")
    set(previous "")
    if(EXISTS "${copy}")
        file(READ "${copy}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${copy}" "${text}")
    endif()
    set(${result_variable} "${copy}" PARENT_SCOPE)
endfunction()
