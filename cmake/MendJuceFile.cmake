# corvane_mend_juce_file(<target> <file> REPLACE <text> WITH <text> [REACHED_THROUGH <source>])
#
# Compiles <target> against a copy of one of JUCE's module files in which one exact text is replaced: a small
# repair of the JUCE this build uses, with no copy of JUCE in the repository. <file> is the path below JUCE's
# module folder, as JUCE includes it (juce_module/.../file.h). At configure time the file is read, the text
# replaced, and the result written below the build tree, into a folder that goes ahead of JUCE's module folder
# on the target's include path; so #include <juce_module/.../file.h> finds the copy.
#
# A file that JUCE includes by a path relative to the includer (#include "LV2/file.cpp") is found beside the
# includer before any include path. REACHED_THROUGH names that includer, a JUCE source the target compiles: a
# copy of it is compiled beside the mended file in its place (the original is left out of every target in the
# target's folder; JUCE compiles each format's wrapper source into all format targets, empty in the others).
#
# A JUCE whose file already holds the replacement is used as it is. One that holds neither text has other code
# there, so the repair cannot be known to fit, and the configure step stops. Several repairs of one file add up.
function(corvane_mend_juce_file target file)
    cmake_parse_arguments(PARSE_ARGV 2 MEND "" "REPLACE;WITH;REACHED_THROUGH" "")
    if(NOT MEND_REPLACE OR NOT MEND_WITH OR MEND_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR
            "corvane_mend_juce_file(<target> <file> REPLACE <text> WITH <text> [REACHED_THROUGH <source>])")
    endif()

    set(original "${JUCE_MODULES_DIR}/${file}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "Cannot mend ${file}: ${original} does not exist")
    endif()
    # A JUCE update re-runs the configure step, which checks the new file.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    set(root "${CMAKE_BINARY_DIR}/mended-juce/${target}")
    set(copy "${root}/${file}")

    # An earlier repair of the same file in this configure step has written the copy to build on.
    get_property(mendedFiles GLOBAL PROPERTY CORVANE_MENDED_FILES_${target})
    if("${file}" IN_LIST mendedFiles)
        file(READ "${copy}" text)
    else()
        file(READ "${original}" text)
    endif()

    string(FIND "${text}" "${MEND_WITH}" alreadyMended)
    if(NOT alreadyMended EQUAL -1)
        message(STATUS "${file} already holds '${MEND_WITH}'")
        return()
    endif()

    string(FIND "${text}" "${MEND_REPLACE}" first)
    string(FIND "${text}" "${MEND_REPLACE}" last REVERSE)
    if(first EQUAL -1)
        message(FATAL_ERROR "${original} holds neither '${MEND_REPLACE}' nor '${MEND_WITH}'. "
                            "This JUCE has other code there: check whether the repair is still needed.")
    endif()
    if(NOT first EQUAL last)
        message(FATAL_ERROR "${original} holds '${MEND_REPLACE}' more than once; the repair is meant for one place.")
    endif()
    string(REPLACE "${MEND_REPLACE}" "${MEND_WITH}" text "${text}")

    _corvane_write_juce_copy("${original}" "${copy}" "${text}")
    _corvane_check_relative_includes("${original}" "${copy}")
    set_property(GLOBAL APPEND PROPERTY CORVANE_MENDED_FILES_${target} "${file}")
    target_include_directories(${target} BEFORE PRIVATE "${root}")

    if(MEND_REACHED_THROUGH)
        set(includer "${JUCE_MODULES_DIR}/${MEND_REACHED_THROUGH}")
        file(READ "${includer}" includerText)
        _corvane_write_juce_copy("${includer}" "${root}/${MEND_REACHED_THROUGH}" "${includerText}")
        _corvane_check_relative_includes("${includer}" "${root}/${MEND_REACHED_THROUGH}")
        set_source_files_properties("${includer}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY TRUE)
        target_sources(${target} PRIVATE "${root}/${MEND_REACHED_THROUGH}")
    endif()
    message(STATUS "${target} is compiled with a mended ${file}")
endfunction()

# Writes text read from a JUCE file to its copy, only when the copy changes, so that a new configure step
# rebuilds nothing. file(READ) drops carriage returns; JUCE's files end their lines with them, and so does
# the copy.
function(_corvane_write_juce_copy original copy text)
    file(READ "${original}" head LIMIT 4096 HEX)
    if(head MATCHES "^(..)*0d0a")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    file(WRITE "${copy}.new" "${text}")
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")
endfunction()

# A copy lives in another folder than its JUCE original: a file that the original includes by a path relative to
# itself must be beside the copy too (files found through the include path still are).
function(_corvane_check_relative_includes original copy)
    get_filename_component(originalDir "${original}" DIRECTORY)
    get_filename_component(copyDir "${copy}" DIRECTORY)
    file(STRINGS "${copy}" quotedIncludes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(include IN LISTS quotedIncludes)
        string(REGEX REPLACE "[^\"]*\"([^\"]+)\".*" "\\1" included "${include}")
        if(EXISTS "${originalDir}/${included}" AND NOT EXISTS "${copyDir}/${included}")
            message(FATAL_ERROR "${original} includes \"${included}\" from its own folder, which its mended copy "
                                "in ${copyDir} cannot reach")
        endif()
    endforeach()
endfunction()
