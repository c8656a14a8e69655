#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

#include "engine/EngineParameter.h"

// The factory bank: an XML document whose root names the current program and whose first child lists the
// programs in slot order, each a name and up to twelve values under attribute names of their own.
namespace corvane::bank
{
    inline constexpr int maxPrograms = 8;
    inline constexpr int numValues = corvane::numParameters;

    // The built-in bank text, as embedded in the plug-in.
    juce::String getFactoryBankXml();

    struct BankProgram
    {
        juce::String name;
        std::array<float, numValues> values {};
    };

    struct FactoryBank
    {
        int currentProgram = 0; // always a valid slot index
        std::array<BankProgram, maxPrograms> programs;
        int numPrograms = 0; // the slots after these keep what they hold
    };

    // Reads a bank packed as a saved state is. Nothing when the block does not unpack or its root has another tag.
    // A value that is missing or not a finite number takes the attribute's default; every value lies in 0..1.
    std::optional<FactoryBank> readFactoryBank (const void* data, int sizeInBytes);
} // namespace corvane::bank
