#pragma once

#include "processor/QuilloryCorvane.h"
#include "tests/support/Routines.h"

namespace corvane::bench
{
// The plug-in as a host prepares it at 48 kHz stereo for one routine, with the feedback the benchmarks run at.
inline constexpr double processorSampleRate = 48000.0;

inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, level * (2.0f * random.nextFloat() - 1.0f));
}

struct PreparedProcessor
{
    static constexpr int feedbackParameter = 2;

    PreparedProcessor (const routines::Routine& routine, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (processorSampleRate, blockSize);
        processor.prepareToPlay (processorSampleRate, blockSize);
        routine.select (processor);
        processor.setParameter (feedbackParameter, 0.5f);
    }

    // Runs seconds of audio through it, fresh noise at the given level in every block.
    void run (double seconds, juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
    {
        for (int n = 0; n < (int) (seconds * processorSampleRate) / buffer.getNumSamples(); ++n)
        {
            fillNoise (buffer, random, level);
            processor.processBlock (buffer, midi);
        }
    }

    QuilloryCorvane processor;
    juce::MidiBuffer midi;
};
} // namespace corvane::bench
