// The delay lines are sized for the rate a host prepares, so an instance at 48 kHz holds at most 2 MB, also when
// the host prepared a higher rate before.

#include "tests/support/InstanceMemory.h"

#include <gtest/gtest.h>

TEST (InstanceMemory, AnInstancePreparedAt48kHzHoldsAtMostTwoMegabytes)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto first = instancememory::makePreparedInstance ({ 48000.0 });

    struct Case
    {
        const char* name;
        std::vector<double> sampleRates;
    };
    for (const auto& c : { Case { "48 kHz", { 48000.0 } },
                           Case { "192 kHz, then 48 kHz", { 192000.0, 48000.0 } },
                           Case { "44.1 kHz, 96 kHz, then 48 kHz", { 44100.0, 96000.0, 48000.0 } } })
        EXPECT_LE (instancememory::heapBytesOfOneMoreInstance (c.sampleRates), 2000000) << c.name;
}
