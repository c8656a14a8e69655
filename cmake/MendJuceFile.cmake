# Configure-time mends of Debian's JUCE, for faults that JUCE's own hooks cannot reach. JUCE's file is never
# changed: a copy with exact texts replaced is written into the build tree, at the same path below
# CORVANE_MENDED_JUCE_DIR as below JUCE's module folder. A target reaches a copy in one of two ways:
# - a file that JUCE includes through the include path (#include <juce_module/.../file.h>): the target puts
#   CORVANE_MENDED_JUCE_DIR ahead of JUCE's module folder (target_include_directories (<target> BEFORE PRIVATE
#   ${CORVANE_MENDED_JUCE_DIR}));
# - a source that JUCE's module compiles, or includes by a path relative to the includer (which is looked up
#   beside the includer before any include path): the copy is compiled in its place (see Lv2ValueRequests.cmake).
#
#   corvane_mend_juce_file(<path below the module folder> <variable for the copy's path>
#                          REPLACE <exact text> WITH <new text> [REPLACE <exact text> WITH <new text> ...])
#
# Each text must occur exactly once in JUCE's file, or configuring stops: a JUCE that differs there needs the
# mend looked at again. A text whose replacement JUCE's file already holds is left as it is. Mends of one file
# made in several calls add up in its one copy. Line endings are compared as LF (Debian's JUCE sources have CRLF);
# the copy is written with LF and only when its content changes, so that a new configure run does not rebuild it.
include_guard(GLOBAL)

set(CORVANE_MENDED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-mended")

function(corvane_mend_juce_file relative_path result_variable)
    set(original "${JUCE_MODULES_DIR}/${relative_path}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "JUCE mend: ${original} does not exist")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    # An earlier call of this configure run has mended the same file: this one builds on its copy.
    set(copy "${CORVANE_MENDED_JUCE_DIR}/${relative_path}")
    get_property(mended_files GLOBAL PROPERTY CORVANE_MENDED_JUCE_FILES)
    if(relative_path IN_LIST mended_files)
        file(READ "${copy}" text)
    else()
        file(READ "${original}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
    endif()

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
            message(STATUS "JUCE mend of ${relative_path}: JUCE's file already holds this, left as it is:\n${new_text}")
            continue()
        endif()

        string(FIND "${text}" "${old_text}" first)
        string(FIND "${text}" "${old_text}" last REVERSE)
        if(first EQUAL -1)
            message(FATAL_ERROR "JUCE mend of ${relative_path}: this text is not in ${original}:\n${old_text}")
        endif()
        if(NOT first EQUAL last)
            message(FATAL_ERROR
                "JUCE mend of ${relative_path}: this text occurs more than once in ${original}:\n${old_text}")
        endif()
        string(REPLACE "${old_text}" "${new_text}" text "${text}")
    endforeach()

    # The copy lives in another folder than JUCE's file: what that file includes from its own folder by a relative
    # path would not be found from the copy (what it finds through the include path still is).
    get_filename_component(original_dir "${original}" DIRECTORY)
    get_filename_component(copy_dir "${copy}" DIRECTORY)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"\n]+\"" quoted_includes "${text}")
    foreach(include IN LISTS quoted_includes)
        string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" included "${include}")
        if(EXISTS "${original_dir}/${included}" AND NOT EXISTS "${copy_dir}/${included}")
            message(FATAL_ERROR "JUCE mend of ${relative_path}: it includes \"${included}\" from its own folder, "
                                "which the copy in ${copy_dir} cannot reach")
        endif()
    endforeach()

    set(previous "")
    if(EXISTS "${copy}")
        file(READ "${copy}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${copy}" "${text}")
    endif()
    set_property(GLOBAL APPEND PROPERTY CORVANE_MENDED_JUCE_FILES "${relative_path}")
    set(${result_variable} "${copy}" PARENT_SCOPE)
endfunction()
