/*
 * Tests the small per-block routines: clearing, smoothing coefficients, the denormal offset, the
 * one-pole low-pass and the first-order filter. Each routine takes a state object, an input block
 * and an output block, and leaves in the state what the next block needs. The tests therefore feed
 * many blocks through one object and judge the settled part, or compare single blocks exactly.
 * Expected gains come from the filters' formulas, and the last test checks that input and output
 * may be the same block.
 */
#include "engine/BlockKernels.h"
#include "engine/DenormalOffset.h"
#include "engine/FirstOrderFilter.h"
#include "engine/SmoothedFloat.h"

#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane
{
namespace
{
    using test::Block;

    // The settled gain of a filter for a sine at the given frequency.
    double settledGain (FirstOrderFilter filter, double frequency, double sampleRate)
    {
        const auto input = test::sine (1 << 16, frequency, sampleRate);
        const auto output = test::processBlocks (input, [&] (const float* in, float* out) {
            // The filter was passed by value, so the caller's state is not disturbed.
            applyFirstOrderFilter (filter, in, out);
        });
        // Only the second half is measured, after the start-up transient has faded. Energy grows
        // with the square of the amplitude, so the root turns the ratio into a gain.
        const std::size_t tail = input.size() / 2;
        return std::sqrt (test::energy (output, tail) / test::energy (input, tail));
    }

    FirstOrderFilter filterFrom (const FirstOrderCoefficients& c)
    {
        FirstOrderFilter f;
        f.setCoefficients (c);
        return f;
    }
} // namespace

TEST (BlockKernels, ClearFloatsWritesExactlyCountFloats)
{
    Block block;
    block.samples.fill (7.0f);
    clearFloats (0, block.data());
    // A zero or negative count must leave the block untouched.
    clearFloats (-3, block.data());
    EXPECT_EQ (block[0], 7.0f);
    clearFloats (5, block.data());
    EXPECT_EQ (block[4], 0.0f);
    EXPECT_EQ (block[5], 7.0f);
}

TEST (BlockKernels, SmoothingCoefficientCoversOneMinusOneOverEInItsTime)
{
    // 200 ms at 2756.25 blocks per second is 551.25 updates. Each leaves e^(-1/551.25) of the
    // distance to the target, so after that time 1/e, about 37 %, remains.
    EXPECT_NEAR (smoothingCoefficient (200.0f, 44100.0f / 16.0f), 1.0 - std::exp (-1.0 / 551.25), 1e-7);
    // The cut-off of a one-pole low-pass from onePoleCoefficient at a tenth of the rate: the
    // discrete pole sits at exp(-2 pi f / fs).
    EXPECT_NEAR (1.0f - onePoleCoefficient (4410.0f, 44100.0f), std::exp (-2.0 * M_PI * 0.1), 1e-6);
}

TEST (DenormalOffset, AddsAnOffsetWhoseSignFlipsEveryBlock)
{
    DenormalOffset offset;
    Block zeros, out;
    // The input is zero, so the output is the offset itself, constant within a block. The third
    // block shows that the sign comes back.
    for (const float expected : { 1.0e-15f, -1.0e-15f, 1.0e-15f })
    {
        addDenormalOffset (offset, zeros.data(), out.data());
        for (int k = 0; k < blockSize; ++k)
            EXPECT_EQ (out[k], expected);
    }
}

TEST (OnePoleLowpass, CoefficientOneCopiesAndZeroHoldsTheState)
{
    SmoothedFloat state;
    Block in, out;
    // The values run from -3.5 to 11.5, and a float holds halves exactly, so the copy can be
    // compared for equality.
    for (int k = 0; k < blockSize; ++k)
        in[k] = static_cast<float> (k) - 3.5f;

    applyOnePoleLowpass (state, 1.0f, in.data(), out.data());
    EXPECT_EQ (out.samples, in.samples);
    EXPECT_EQ (state.value, in[blockSize - 1]);

    // The state is still 11.5, the last input sample, and a coefficient of 0 lets no new input in.
    applyOnePoleLowpass (state, 0.0f, in.data(), out.data());
    for (int k = 0; k < blockSize; ++k)
        EXPECT_EQ (out[k], in[blockSize - 1]);
}

TEST (OnePoleLowpass, HalvesThePowerAtItsCutoff)
{
    // The one-pole's -3 dB point lies close to f for f well below the Nyquist rate.
    SmoothedFloat state;
    const float a = onePoleCoefficient (200.0f, 48000.0f);
    const auto input = test::sine (1 << 16, 200.0, 48000.0);
    const auto output = test::processBlocks (input, [&] (const float* in, float* out) {
        applyOnePoleLowpass (state, a, in, out);
    });
    EXPECT_NEAR (test::energy (output, 1 << 15) / test::energy (input, 1 << 15), 0.5, 0.01);
}

TEST (FirstOrderFilter, NewSectionCopiesItsInput)
{
    FirstOrderFilter filter;
    const auto input = test::noise (64, 5u);
    const auto output = test::processBlocks (input, [&] (const float* in, float* out) {
        applyFirstOrderFilter (filter, in, out);
    });
    EXPECT_EQ (output, input);
}

TEST (FirstOrderFilter, HighPassRejectsDcAndLiftsNyquistByOnePlusCOverC)
{
    const float fs = 44100.0f;
    auto filter = filterFrom (FirstOrderCoefficients::makeHighPass (30.0f, fs));

    Block ones, out;
    ones.samples.fill (1.0f);
    // 32000 samples are far more than the filter's time constant, about 234 samples at 30 Hz.
    for (int i = 0; i < 2000; ++i)
        applyFirstOrderFilter (filter, ones.data(), out.data());
    EXPECT_LT (std::abs (out[blockSize - 1]), 1e-4f);

    Block alternating;
    // A block has an even length, so the alternation runs on unbroken when the same block is fed
    // again.
    for (int k = 0; k < blockSize; ++k)
        alternating[k] = k % 2 == 0 ? 1.0f : -1.0f;
    for (int i = 0; i < 2000; ++i)
        applyFirstOrderFilter (filter, alternating.data(), out.data());
    // c is about 467.9, so the expected gain is about 1.00214. Multiplying the output by the
    // input's sign below makes it comparable with that positive number.
    const double c = fs / (3.14159 * 30.0);
    for (int k = 0; k < blockSize; ++k)
        EXPECT_NEAR (out[k] * alternating[k], (1.0 + c) / c, 1e-4);
}

TEST (FirstOrderFilter, AllpassHasUnitGainAndItsTwoHalvesEqualTheWhole)
{
    const float fs = 44100.0f;
    const auto c = FirstOrderCoefficients::makeAllpass (25.0f, fs);
    for (const double f : { 50.0, 1000.0, 15000.0 })
        EXPECT_NEAR (settledGain (filterFrom (c), f, fs), 1.0, 2e-3) << f << " Hz";

    auto whole = filterFrom (c);
    FirstOrderFilter feedForward, feedback;
    // The arguments are a1, b0 and b1. This half has the input terms and no feedback, while the
    // other has just the feedback. In series they equal the whole filter up to rounding, hence the
    // tolerance.
    feedForward.setRawCoefficients (0.0f, c.b0, 1.0f);
    feedback.setRawCoefficients (c.a1, 1.0f, 0.0f);
    const auto input = test::noise (4096, 11u);
    const auto expected = test::processBlocks (input, [&] (const float* in, float* out) {
        applyFirstOrderFilter (whole, in, out);
    });
    const auto split = test::processBlocks (input, [&] (const float* in, float* out) {
        applyFirstOrderFilter (feedForward, in, out);
        // The second half works in place on the output of the first.
        applyFirstOrderFilter (feedback, out, out);
    });
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR (split[n], expected[n], 1e-5f) << n;
}

TEST (FirstOrderFilter, CoefficientChangesKeepTheStateAndClearResetsIt)
{
    FirstOrderFilter filter;
    filter.setCoefficients (FirstOrderCoefficients::makeHighPass (100.0f, 48000.0f));
    Block in, out;
    in[0] = 1.0f;
    applyFirstOrderFilter (filter, in.data(), out.data());
    const float state = filter.state;
    // With a state of zero the checks below would pass without showing that it is kept and then
    // reset.
    ASSERT_NE (state, 0.0f);
    filter.setRawCoefficients (0.5f, 1.0f, 0.0f);
    EXPECT_EQ (filter.state, state);
    filter.clear();
    EXPECT_EQ (filter.state, 0.0f);
    // clear() resets the state alone; the coefficients stay.
    EXPECT_EQ (filter.a1, 0.5f);
}

TEST (BlockKernels, InPlaceAndSeparateBlocksGiveIdenticalBits)
{
    // The factory makes a new object for each run, so both start from the same state and neither
    // sees the other's changes.
    EXPECT_TRUE (test::inPlaceMatchesSeparate ([] { return std::make_unique<DenormalOffset>(); },
                                               [] (DenormalOffset& o, const float* in, float* out) {
                                                   addDenormalOffset (o, in, out);
                                               }));
    EXPECT_TRUE (test::inPlaceMatchesSeparate ([] { return std::make_unique<SmoothedFloat>(); },
                                               [] (SmoothedFloat& s, const float* in, float* out) {
                                                   applyOnePoleLowpass (s, 0.3f, in, out);
                                               }));
    EXPECT_TRUE (test::inPlaceMatchesSeparate (
        [] { return std::make_unique<FirstOrderFilter> (filterFrom (FirstOrderCoefficients::makeHighPass (40.0f, 48000.0f))); },
        [] (FirstOrderFilter& f, const float* in, float* out) { applyFirstOrderFilter (f, in, out); }));
}
} // namespace corvane
