#pragma once

#include "tests/realtime/AudioThreadWatch.h"

#include <string>

// Names for the code addresses in a recorded call stack. Names come from each library's own symbol table, read
// from its file, so that the functions a plug-in keeps hidden (all of JUCE's, in a JUCE plug-in) are named too.
namespace audiothread
{
    // The demangled name of the function that holds a return address, or the library and offset where none
    // is known.
    std::string functionAt (const void* returnAddress);

    // An event's call stack, one function per line, innermost first.
    std::string describe (const Event& event);
} // namespace audiothread
