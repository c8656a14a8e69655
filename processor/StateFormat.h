#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

#include "engine/EngineParameter.h"
#include "processor/XmlReader.h"

// The saved state's bytes: a magic number, the little-endian length of an XML text, the text and a zero byte.
// The text is the MYPLUGINSETTINGS element alone on one line, without a declaration, every value written so that
// reading it back as a double and narrowing gives the same float. Projects saved by every version hold this
// layout, so it is written here byte for byte rather than left to whichever XML writer the framework has.
namespace corvane::state
{
    inline constexpr std::uint32_t magicNumber = 0x21324356;
    inline constexpr int numValues = corvane::numParameters;

    // The editor sizes a restored state may ask for: the window's own size up to a generous screen.
    inline constexpr int minUiWidth = 694;
    inline constexpr int minUiHeight = 275;
    inline constexpr int maxUiSize = 4096;

    struct SavedState
    {
        int currentProgram = 0;
        std::array<float, numValues> values {};
        int uiWidth = minUiWidth;
        int uiHeight = minUiHeight;
    };

    // What a stored state holds. An entry is empty where the state leaves it out or holds no finite number;
    // the values are limited to 0..1 and the editor size to the range above.
    struct RestoredState
    {
        std::optional<int> currentProgram;
        std::array<std::optional<float>, numValues> values;
        std::optional<int> uiWidth;
        std::optional<int> uiHeight;
    };

    juce::String toXmlText (const SavedState& state);

    // Wraps an XML text in the magic number, its length and the closing zero byte. The bytes are packed as they
    // are, UTF-8 or not.
    juce::MemoryBlock packXmlText (const char* text, size_t numBytes);
    juce::MemoryBlock packXmlText (const juce::String& xmlText);

    // The document of a packed block, or nothing when the block is 8 bytes or shorter, starts with another number,
    // stores a length of 0 (or one that reads as negative), or holds no document that xml::Document reads. A
    // stored length beyond the block reads the text that is there.
    std::optional<xml::Document> unpackXml (const void* data, int sizeInBytes);

    juce::MemoryBlock writeState (const SavedState& state);

    // Nothing when the block does not unpack or holds another element.
    std::optional<RestoredState> readState (const void* data, int sizeInBytes);
} // namespace corvane::state
