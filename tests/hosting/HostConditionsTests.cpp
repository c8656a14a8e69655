// What hosts do to a plug-in: any sample rate the engine supports, any block size (even larger than the one
// they prepared), mode switches between blocks, and long silences after loud input.

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/Routines.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int preparedBlockSize = 512;
    const int hostBlockSizes[] = { 1, 2, 15, 16, 17, 64, 441, preparedBlockSize, 1024, 4096, 8192 };
    const double sampleRates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    constexpr int feedbackParameter = 2;
} // namespace

class HostConditionsTest : public ProcessorTest
{
protected:
    void prepare (double sampleRate)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);
        processor.prepareToPlay (sampleRate, preparedBlockSize);
    }

    // Processes numSamples in host blocks of blockSize, noise at the given level, and returns the output's
    // peak; a non-finite sample makes the peak infinite.
    float run (int numSamples, int blockSize, float level)
    {
        float peak = 0.0f;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - done);
            block.setSize (2, n, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    block.setSample (channel, i, level * (2.0f * random.nextFloat() - 1.0f));
            process (block);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                {
                    const auto sample = block.getSample (channel, i);
                    peak = std::isfinite (sample) ? std::max (peak, std::abs (sample))
                                                  : std::numeric_limits<float>::infinity();
                }
        }
        return peak;
    }

    juce::AudioBuffer<float> block { 2, 8192 };
    juce::Random random { 3 };
};

class EverySampleRateTest : public HostConditionsTest, public ::testing::WithParamInterface<double>
{
};

// Every routine under every host block size, with the continuous parameters drawn anew for each routine and
// the first routine at their extremes.
TEST_P (EverySampleRateTest, EveryRoutineAndHostBlockSizeStaysFinite)
{
    prepare (GetParam());
    juce::Random values (4);
    bool extremes = true;
    for (const auto& routine : routines::all())
    {
        SCOPED_TRACE (routine.name());
        routine.select (processor);
        for (int i = 0; i < routines::reverbModeParameter; ++i)
            processor.setParameter (i, extremes ? 1.0f : values.nextFloat());
        extremes = false;

        for (int blockSize : hostBlockSizes)
            ASSERT_TRUE (std::isfinite (run (blockSize, blockSize, 1.0f))) << "host block of " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, EverySampleRateTest, ::testing::ValuesIn (sampleRates),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

// Hosts pass on whatever reaches them: a broken upstream plug-in's NaNs and infinities, overloads, denormals.
// The output stays finite throughout, and the reverb works normally once the input is sane again.
TEST_P (EverySampleRateTest, HostileInputLeavesTheOutputFinite)
{
    struct Case
    {
        const char* name;
        float value;
    };
    const Case cases[] = { { "NaN", std::numeric_limits<float>::quiet_NaN() },
                           { "+infinity", std::numeric_limits<float>::infinity() },
                           { "-infinity", -std::numeric_limits<float>::infinity() },
                           { "largest float", std::numeric_limits<float>::max() },
                           { "1e30", 1.0e30f },
                           { "denormal", 1.0e-40f } };

    prepare (GetParam());
    for (const auto& routine : routines::all())
    {
        routine.select (processor);
        processor.setParameter (feedbackParameter, 1.0f);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (routine.name() + ", " + c.name);
            run (4096, preparedBlockSize, 0.5f);
            block.setSize (2, preparedBlockSize, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < preparedBlockSize; ++i)
                    block.setSample (channel, i, i % 3 == 0 ? c.value : 0.1f);
            process (block);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < preparedBlockSize; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (channel, i))) << "sample " << i;
            ASSERT_TRUE (std::isfinite (run (8192, preparedBlockSize, 0.5f)));
        }
    }
}

class TailDecayTest : public HostConditionsTest, public ::testing::WithParamInterface<routines::Routine>
{
};

// The tail of a noise burst at half feedback dies away in silence; only the engine's denormal offsets (about
// 1e-15) may remain, far below the limit. Twenty seconds suffice for the medium and small networks; the mono
// and big networks feed their wet signal through the two eight-stage long chains, which at the default
// diffusion ring for longer (about -61 dB and -72 dB after 20 s, below -100 dB after 30 s).
TEST_P (TailDecayTest, SilenceBringsTheTailBelowMinus100dB)
{
    const auto reverbMode = GetParam().reverbMode;
    const int silenceSeconds = reverbMode == 0 || reverbMode == 1 ? 40 : 20;

    constexpr double sampleRate = 48000.0;
    prepare (sampleRate);
    GetParam().select (processor);
    processor.setParameter (feedbackParameter, 0.5f);

    const auto burstPeak = run ((int) sampleRate / 2, preparedBlockSize, 0.5f);
    ASSERT_TRUE (std::isfinite (burstPeak));
    run ((int) sampleRate * silenceSeconds, preparedBlockSize, 0.0f);
    const auto tailPeak = run ((int) sampleRate / 10, preparedBlockSize, 0.0f);

    EXPECT_LT (tailPeak, std::pow (10.0f, -100.0f / 20.0f)) << "burst peak " << burstPeak << ", " << silenceSeconds << " s";
}

INSTANTIATE_TEST_SUITE_P (Routines, TailDecayTest, ::testing::ValuesIn (routines::all()), routines::testName);
