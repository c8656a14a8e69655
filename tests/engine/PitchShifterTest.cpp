#include "engine/PitchShifter.h"

#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace corvane
{
namespace
{
    // The engine's set-up of its first shifter, at 44100 Hz.
    std::unique_ptr<PitchShifter> makeFirstShifter()
    {
        auto shifter = std::make_unique<PitchShifter>();
        shifter->setSampleRate (44100.0f);
        shifter->setBlockSize (16);
        shifter->setReverse (1.0f);
        shifter->line.resize (16300);
        shifter->setJitterMs (3.0f);
        shifter->setSmoothingMs (200.0f);
        shifter->setWindowMs (149.25f);
        return shifter;
    }

    std::vector<float> run (PitchShifter& shifter, const std::vector<float>& input)
    {
        return test::processBlocks (input, [&] (const float* in, float* out) { shifter.process (in, out); });
    }

    // Long enough for the 200 ms window and base-delay smoothing to settle.
    constexpr double settleSeconds = 4.0;
} // namespace

struct ShiftCase
{
    float semitones;
    bool reversed;
};

class PitchShift : public ::testing::TestWithParam<ShiftCase>
{
};

// A 441 Hz sine comes out at 441 * exp(0.05776 s) Hz, forwards and read backwards alike, and
// the shifted line stands more than 40 dB above what is left at 441 Hz. (Read backwards, the
// grain splices pull the averaged peak up to 3 Hz off; forwards it lies within 1 Hz.)
TEST_P (PitchShift, MovesASineToTheShiftedFrequency)
{
    const auto [semitones, reversed] = GetParam();
    const double fs = 44100.0, inputFrequency = 441.0;
    auto shifter = makeFirstShifter();
    shifter->setShift (semitones);
    shifter->setReverse (reversed ? 1.0f : 0.0f);

    const auto settleLength = static_cast<int> (settleSeconds * fs) / blockSize * blockSize;
    const auto input = test::sine (settleLength + (1 << 16), inputFrequency, fs);
    const auto output = run (*shifter, input);
    const test::AveragedSpectrum spectrum ({ output.begin() + settleLength, output.end() }, 8192, fs);

    const double expected = inputFrequency * std::exp (0.05776 * semitones);
    const double peak = spectrum.peakFrequency (100.0, 1000.0);
    const double ratio = spectrum.magnitudeAt (expected) / spectrum.magnitudeAt (inputFrequency);
    EXPECT_NEAR (peak, expected, 4.0);
    EXPECT_GT (ratio, 100.0);
}

INSTANTIATE_TEST_SUITE_P (Intervals,
                          PitchShift,
                          ::testing::Values (ShiftCase { 12.0f, false },
                                             ShiftCase { 7.0f, false },
                                             ShiftCase { -5.0f, false },
                                             ShiftCase { -12.0f, false },
                                             ShiftCase { 12.0f, true },
                                             ShiftCase { 7.0f, true },
                                             ShiftCase { -5.0f, true },
                                             ShiftCase { -12.0f, true }));

// Without a shift, forwards, no grain restarts: grain 1 sits at full gain half a window behind the
// base delay, 240 + 7164 / 2 = 3822 samples at 48 kHz. The float smoothers stop a little short of
// their targets, by less than a quarter of a sample here.
TEST (PitchShifter, ZeroShiftForwardsIsADelayOfBasePlusHalfTheWindow)
{
    auto shifter = makeFirstShifter();
    shifter->setSampleRate (48000.0f);
    shifter->setShift (0.0f);
    shifter->setReverse (0.0f);
    run (*shifter, std::vector<float> (static_cast<std::size_t> (settleSeconds * 48000.0), 0.0f));

    std::vector<float> impulse (8192, 0.0f);
    impulse[0] = 1.0f;
    const auto response = run (*shifter, impulse);
    double weight = 0.0, moment = 0.0;
    for (std::size_t n = 0; n < response.size(); ++n)
    {
        weight += response[n];
        moment += static_cast<double> (n) * response[n];
    }
    EXPECT_NEAR (weight, 1.0, 1e-5);
    EXPECT_NEAR (moment / weight, 3822.0, 0.25);
    EXPECT_LT (3822.0 - moment / weight, 0.25) << "settled beyond the target";
}

// Each restart gives a grain a fresh offset of its read delay from the shifter's own generator: from the seed
// 1235 the state steps to state * 214013 + 2531011 (modulo 2^32), and the offset is the state read as a signed
// 32-bit number, over 2^31, times the jitter amplitude (3 ms at 44.1 kHz: 132.3 samples). An octave up moves the
// phases on by half a window at a time, so that one grain restarts in each step; with no shift the phases then
// hold while an impulse shows where each grain reads, and its delay less the sweep, B + W (1 - phase), is its
// offset.
TEST (PitchShifter, EachRestartOffsetsTheReadDelayByTheNextSeededDraw)
{
    auto shifter = makeFirstShifter();
    shifter->setReverse (0.0f);
    shifter->setShift (0.0f);
    const auto silence = [] (double samples) {
        return std::vector<float> ((std::size_t) std::lround (samples / blockSize) * blockSize, 0.0f);
    };
    run (*shifter, silence (settleSeconds * 44100.0));

    std::vector<float> impulse (8192, 0.0f);
    impulse[0] = 1.0f;
    std::uint32_t state = 1235;
    double expectedOffsets[2] = { 0.0, 0.0 }; // no grain has restarted yet
    for (int step = 0; step < 6; ++step)
    {
        // The first step takes grain 1 from 0.5 past the end to 0.25; each later one takes the other grain past it.
        const int restarting = step % 2 == 0 ? 1 : 0;
        shifter->setShift (12.0f);
        run (*shifter, silence ((step == 0 ? 0.75 : 0.5) / shifter->phaseIncrement));
        shifter->setShift (0.0f);
        ASSERT_NEAR (shifter->grains[restarting].phase, 0.25, 0.01) << "step " << step;
        ASSERT_NEAR (shifter->grains[1 - restarting].phase, 0.75, 0.01) << "step " << step;

        state = state * 214013u + 2531011u;
        expectedOffsets[restarting] = (double) (std::int32_t) state / 2147483648.0 * 132.3;

        const auto response = run (*shifter, impulse);
        const double window = shifter->smoothedWindow.value, baseDelay = shifter->smoothedBaseDelay.value;
        for (int g = 0; g < 2; ++g)
        {
            // The grain's two interpolation taps lie within the largest offset of its sweep.
            const double sweep = baseDelay + window * (1.0 - shifter->grains[g].phase);
            double weight = 0.0, moment = 0.0;
            for (auto n = (std::size_t) (sweep - 134.0); n < (std::size_t) (sweep + 134.0); ++n)
            {
                weight += response[n];
                moment += (double) n * response[n];
            }
            ASSERT_GT (weight, 0.5) << "step " << step << ", grain " << g << ": the grain reads nothing";
            EXPECT_NEAR (moment / weight - sweep, expectedOffsets[g], 0.01) << "step " << step << ", grain " << g;
        }
    }
}

// At 8 kHz the 132.3-sample jitter set at 44.1 kHz outweighs the 40-sample base delay, so near the
// end of a grain the read delay would fall below 0 and take its taps from the far end of the line.
// After a burst of noise and a long silence, nothing may come back once the burst has passed.
TEST (PitchShifter, ReadDelayNeverFallsBelowZeroAtLowRates)
{
    auto shifter = makeFirstShifter();
    shifter->setSampleRate (8000.0f);
    shifter->setShift (7.0f);
    run (*shifter, std::vector<float> (static_cast<std::size_t> (settleSeconds * 8000.0), 0.0f));

    auto input = test::noise (4000 + 2 * shifter->line.length, 21u);
    std::fill (input.begin() + 4000, input.end(), 0.0f);
    const auto output = run (*shifter, input);
    const std::size_t burstGone = 4000 + 2000; // window, base delay and jitter: under 1400 samples
    EXPECT_GT (test::energy (output, 0, burstGone), 0.0);
    EXPECT_EQ (test::energy (output, burstGone), 0.0);
}

TEST (PitchShifter, OutputStaysFiniteAndTheLineHoldsTheLongestReadUpTo192kHz)
{
    for (const float rate : { 22050.0f, 96000.0f, 192000.0f })
    {
        auto shifter = makeFirstShifter();
        shifter->setWindowMs (163.1f);
        shifter->setSampleRate (rate);
        shifter->setShift (-12.0f);
        EXPECT_GE (shifter->line.longestReadDelay(),
                   shifter->baseDelaySamples + shifter->windowSamples + shifter->jitterAmplitude)
            << rate;
        const auto output = run (*shifter, test::noise (static_cast<int> (rate), 8u));
        for (const float y : output)
            ASSERT_TRUE (std::isfinite (y)) << rate;
    }
}

// A window of one sample is shorter than a step of the read an octave up read backwards, so the
// phases run off beyond 0 .. 1; a shift that is not a number makes them not a number.
TEST (PitchShifter, OutputStaysFiniteWhenThePhasesLeaveTheWindow)
{
    struct Setting
    {
        float windowMs, semitones;
    };
    for (const auto [windowMs, semitones] : { Setting { 0.0f, 12.0f }, Setting { 149.25f, std::nanf ("") } })
    {
        auto shifter = makeFirstShifter();
        shifter->setWindowMs (windowMs);
        shifter->setShift (semitones);
        const auto output = run (*shifter, test::noise (44100, 5u));
        for (const float y : output)
            ASSERT_TRUE (std::isfinite (y)) << windowMs << " ms, " << semitones << " semitones";
    }
}

TEST (PitchShifter, ClearSilencesTheLineAndRestartsTheGrains)
{
    auto shifter = makeFirstShifter();
    shifter->setShift (5.0f);
    run (*shifter, test::noise (44100, 2u));
    shifter->clear();
    EXPECT_EQ (shifter->grains[0].phase, 0.0f);
    EXPECT_EQ (shifter->grains[1].phase, 0.5f);
    EXPECT_EQ (test::energy (run (*shifter, std::vector<float> (20000, 0.0f))), 0.0);
}

TEST (PitchShifter, InPlaceAndSeparateBlocksGiveIdenticalBits)
{
    for (const float semitones : { 7.0f, -12.0f })
        EXPECT_TRUE (test::inPlaceMatchesSeparate (
            [semitones] {
                auto shifter = makeFirstShifter();
                shifter->setShift (semitones);
                return shifter;
            },
            [] (PitchShifter& shifter, const float* in, float* out) { shifter.process (in, out); },
            1 << 15));
}
} // namespace corvane
