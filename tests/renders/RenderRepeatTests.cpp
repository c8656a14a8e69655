// A render must repeat: bouncing stems, freezing tracks and null-testing a mix all count on the same input giving
// the same bits. Every routine is rendered for 20 s through the processor, as a host drives it, with the
// modulation deep and fast enough that the chains' coin flips (the first comes after about 7 s) and the shifters'
// jitter shape the tail.

#include "processor/QuilloryCorvane.h"
#include "tests/renders/ShiftedWallClock.h"
#include "tests/support/Routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int renderSamples = 20 * (int) sampleRate;
    constexpr int wetDryParameter = 0, shiftParameter = 1, feedbackParameter = 2, modRateParameter = 7,
                  modDepthParameter = 8;
    constexpr std::time_t oneDay = 24 * 60 * 60;

    const juce::AudioBuffer<float>& noiseInput()
    {
        static const auto input = []
        {
            juce::Random random (11);
            juce::AudioBuffer<float> buffer (2, renderSamples);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < renderSamples; ++i)
                    buffer.setSample (channel, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            return buffer;
        }();
        return input;
    }

    // The first sample at which two renders differ in any bit, or -1.
    long firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
                    return i;
        return -1;
    }

    // The wet part of the last second (the output less the dry share of the input), in dBFS RMS.
    double wetLevelAtTheEnd (const juce::AudioBuffer<float>& output)
    {
        const auto dryGain = std::cos (0.5f * juce::MathConstants<float>::pi * 0.5f);
        const auto& input = noiseInput();
        double sum = 0.0;
        const int start = renderSamples - (int) sampleRate;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = start; i < renderSamples; ++i)
            {
                const double wet = output.getSample (channel, i) - dryGain * input.getSample (channel, i);
                sum += wet * wet;
            }
        return 10.0 * std::log10 (sum / (2.0 * sampleRate) + 1.0e-30);
    }
} // namespace

class RenderRepeat : public ::testing::TestWithParam<routines::Routine>
{
protected:
    std::unique_ptr<QuilloryCorvane> makeProcessor() const
    {
        auto processor = std::make_unique<QuilloryCorvane>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        GetParam().select (*processor);
        for (const auto& [index, value] : { std::pair { wetDryParameter, 0.5f }, { shiftParameter, 0.7f },
                                            { feedbackParameter, 0.8f }, { modRateParameter, 0.4f },
                                            { modDepthParameter, 1.0f } })
            processor->setParameter (index, value);
        return processor;
    }

    // The first numSamples of the 20 s of noise through the processor in host blocks, as a host's wrapper hands
    // them over; the samples after those are left as they are.
    static juce::AudioBuffer<float> render (QuilloryCorvane& processor, int numSamples = renderSamples)
    {
        auto buffer = noiseInput();
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                            std::min (blockSize, numSamples - start));
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }
        return buffer;
    }

    static void expectTheSameRender (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
    {
        EXPECT_GT (wetLevelAtTheEnd (expected), -40.0) << "the reverb must still sound at the end of the render";
        const auto difference = firstDifference (expected, actual);
        EXPECT_EQ (difference, -1) << "the renders part after " << difference / sampleRate << " s";
    }

    const juce::ScopedJuceInitialiser_GUI juce;
};

// The second instance is built a day later by the clock, and after the first has processed: neither the time nor
// anything the first instance left behind may change a bit.
TEST_P (RenderRepeat, InstancesBuiltAtDifferentTimesRenderTheSame)
{
    const auto first = makeProcessor();
    const auto firstRender = render (*first);

    const auto clockBefore = std::time (nullptr);
    const ScopedWallClockShift aDayLater (oneDay);
    ASSERT_GE (std::time (nullptr) - clockBefore, oneDay) << "the wall clock must read a day later";

    const auto second = makeProcessor();
    expectTheSameRender (firstRender, render (*second));
}

// A host resets a running plug-in before each export. The first render starts from a new engine, whose delay
// lengths, gains and depths glide up from 0; after a reset they keep their settled values, so only the renders
// that follow a reset can match each other. An export rarely ends on the engine's 16-sample grid, so neither do
// these.
TEST_P (RenderRepeat, RendersAfterEachResetAreTheSame)
{
    constexpr int exportSamples = renderSamples - 7;
    const auto processor = makeProcessor();
    render (*processor, exportSamples);
    processor->reset();
    const auto afterFirstReset = render (*processor, exportSamples);
    processor->reset();
    expectTheSameRender (afterFirstReset, render (*processor, exportSamples));
}

INSTANTIATE_TEST_SUITE_P (EveryRoutine, RenderRepeat, ::testing::ValuesIn (routines::all()), routines::testName);
