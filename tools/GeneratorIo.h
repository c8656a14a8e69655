#pragma once

// What the resource generators share: paths given on the command line, error exits, and writing a whole file.

#include <juce_core/juce_core.h>

#include <iostream>

namespace generator
{
inline int fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return 1;
}

inline juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

// Replaces the file with what write puts into the stream; a non-zero exit status if that fails.
template <typename Write>
int writeFile (const juce::File& file, Write&& write)
{
    file.deleteFile();
    juce::FileOutputStream stream { file };

    if (! stream.openedOk() || ! write (stream))
        return fail ("cannot write " + file.getFullPathName());

    return 0;
}
} // namespace generator
