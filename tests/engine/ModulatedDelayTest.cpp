/*
 * Tests the delay line and its two block reads, linear and allpass, against signals whose delayed
 * values can be computed independently. A block goes through in a fixed order: writeDelayBlock
 * stores it at the write index, a read takes its output relative to that block, and advance()
 * moves the index on for the next one. The remaining tests cover the limits on the delay, the
 * rounding of lengths, and what resize and clear keep or silence.
 */
#include "engine/ModulatedDelay.h"

#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane
{
namespace
{
    using test::Block;

    // Sample n of the test signal is n + 1, so every sample tells its own age.
    struct RampLine : ::testing::Test
    {
        ModulatedDelay line;
        // Counts all samples since the fixture was built, always in whole blocks, and so is also
        // the value of the newest ramp sample.
        int samplesWritten = 0;

        // Writes blocks of the ramp until the line has seen numSamples samples, then leaves the
        // write index where the next block's write would go.
        void writeRamp (int numSamples)
        {
            // The target is a running total, not an amount to add, and is rounded up to whole
            // blocks: writeRamp (100) on a new line stops at 112.
            while (samplesWritten < numSamples)
                writeNextBlock(), line.advance();
        }

        // Doesn't advance the line, so a read can follow while the write index still belongs to
        // this block. After an advance the same delay would reach 16 samples less far back.
        void writeNextBlock()
        {
            Block block;
            for (int k = 0; k < blockSize; ++k)
                block[k] = static_cast<float> (samplesWritten + k + 1);
            writeDelayBlock (line, block.data());
            samplesWritten += blockSize;
        }

        // The value of block sample k of the last written block, delayed by delay samples.
        float expected (int k, double delay) const
        {
            // The ramp falls by 1 for each sample of age, so a delay is simply subtracted,
            // fractions included. With 80 samples written, k = 0 and a delay of 2.5 give 80 - 16 +
            // 0 + 1 - 2.5 = 62.5. This holds only for delays that stay within what has been
            // written.
            return static_cast<float> (samplesWritten - blockSize + k + 1 - delay);
        }
    };

    using Read = void (*) (ModulatedDelay&, float, float*) noexcept;
} // namespace

TEST_F (RampLine, ReadAfterTheWriteReturnsTheInputDelayedByWholeSamples)
{
    writeRamp (40000); // more than the length, so the reads wrap across index 0
    writeNextBlock();
    // 0 returns the block just written, and 16 and 17 lie around the step to the block before it.
    // 32751 is the longest whole delay for a length of 32768: the first sample of a block is
    // already 15 samples old, and 15 + 32751 plus 1 for the second tap is 32767, the oldest sample
    // held.
    for (const float d : { 0.0f, 1.0f, 16.0f, 17.0f, 1000.0f, 32751.0f })
    {
        Block out;
        readDelayLinear (line, d, out.data());
        for (int k = 0; k < blockSize; ++k)
            ASSERT_EQ (out[k], expected (k, d)) << "delay " << d << " sample " << k;
    }
}

// Between two neighbors on a ramp, linear interpolation gives the ramp's own value at that
// fraction, so the same expected() serves here.
TEST_F (RampLine, LinearReadInterpolatesBetweenItsTwoTaps)
{
    writeRamp (64);
    writeNextBlock();
    for (const float d : { 2.5f, 2.25f, 30.75f })
    {
        Block out;
        readDelayLinear (line, d, out.data());
        for (int k = 0; k < blockSize; ++k)
            EXPECT_FLOAT_EQ (out[k], expected (k, d)) << "delay " << d;
    }
}

// Entry i is (256 - i) / (256 + i), the allpass coefficient for a fraction of i / 256. Entries 0
// and 1 would be 1 and 0.992 and are held at 0.99, because at a coefficient of 1 the recursion's
// old state would not decay. Entry 2, at 0.984, is the first below that limit.
TEST (ModulatedDelay, CoefficientTableHoldsEntriesNearOneAtZeroPointNineNine)
{
    ModulatedDelay line;
    EXPECT_EQ (line.interpolationCoefficients[0], 0.99f);
    EXPECT_EQ (line.interpolationCoefficients[1], 0.99f);
    EXPECT_NEAR (line.interpolationCoefficients[2], 254.0 / 258.0, 1e-7);
    EXPECT_NEAR (line.interpolationCoefficients[128], 1.0 / 3.0, 1e-7);
    EXPECT_NEAR (line.interpolationCoefficients[255], 1.0 / 511.0, 1e-7);
}

struct AllpassReadCase
{
    float delay;
    // The fraction times 256, rounded down: 0.99 gives 253.44 and so entry 253, and 0.004 gives
    // 1.024 and so entry 1.
    int tableEntry;
};

class AllpassRead : public ::testing::TestWithParam<AllpassReadCase>
{
};

// The allpass read is y = (A - y[-1]) * a + B with the table entry for the fraction.
TEST_P (AllpassRead, RecursesWithTheTableEntryForItsFraction)
{
    ModulatedDelay line;
    const auto input = test::noise (256, 3u);
    // Follows the line's interpolationState and is carried from block to block, so a state lost
    // between blocks would show at the first sample of the next.
    float y = 0.0f;
    Block in, out;
    for (std::size_t start = 0; start < input.size(); start += blockSize)
    {
        for (int k = 0; k < blockSize; ++k)
            in[k] = input[start + static_cast<std::size_t> (k)];
        writeDelayBlock (line, in.data());
        readDelayAllpassInterp (line, GetParam().delay, out.data());
        line.advance();
        const float a = line.interpolationCoefficients[GetParam().tableEntry];
        const int whole = static_cast<int> (GetParam().delay);
        for (int k = 0; k < blockSize; ++k)
        {
            const auto n = static_cast<long> (start) + k;
            // Before the signal has reached a tap the line is still silent. With a delay of 3.99
            // the whole part is 3, so sample 2 reads 0 from both taps and sample 3 reads input[0]
            // from the first tap only.
            const float tapA = n - whole >= 0 ? input[static_cast<std::size_t> (n - whole)] : 0.0f;
            const float tapB = n - whole - 1 >= 0 ? input[static_cast<std::size_t> (n - whole - 1)] : 0.0f;
            y = (tapA - y) * a + tapB;
            ASSERT_EQ (out[k], y) << "sample " << n;
        }
    }
    EXPECT_EQ (line.interpolationState, y);
}

INSTANTIATE_TEST_SUITE_P (Fractions,
                          AllpassRead,
                          ::testing::Values (AllpassReadCase { 20.0f, 0 },
                                             AllpassReadCase { 20.5f, 128 },
                                             AllpassReadCase { 3.99f, 253 },
                                             AllpassReadCase { 0.004f, 1 }));

TEST (ModulatedDelay, AllpassReadDelaysLowFrequenciesByTheFraction)
{
    // The delay of a low sine through a read at 40.5 samples, measured by its phase over a whole
    // number of periods.
    ModulatedDelay line;
    // One period is exactly 512 samples, so the 8192 samples measured below hold 16 whole periods
    // and the sine and cosine sums don't leak into each other.
    const double fs = 48000.0, f = fs / 512.0;
    const auto input = test::sine (1 << 14, f, fs);
    const auto output = test::processBlocks (input, [&] (const float* in, float* out) {
        writeDelayBlock (line, in);
        readDelayAllpassInterp (line, 40.5f, out);
        line.advance();
    });
    // Leaves out the first half, where the sine's onset and the recursion's settling would disturb
    // the phase.
    const std::vector<float> tail (output.begin() + 8192, output.end());
    const std::vector<float> reference (input.begin() + 8192, input.end());
    double crossSin = 0.0, crossCos = 0.0;
    for (std::size_t n = 0; n < tail.size(); ++n)
    {
        const double phase = 2.0 * M_PI * f * static_cast<double> (n + 8192) / fs;
        crossSin += tail[n] * std::sin (phase);
        crossCos += tail[n] * std::cos (phase);
    }
    // A sine delayed by D has a sine part proportional to cos(wD) and a cosine part proportional
    // to -sin(wD), hence the minus sign. The angle is unique only within half a period, 256
    // samples, which is far above 40.5.
    const double delay = -std::atan2 (crossCos, crossSin) / (2.0 * M_PI * f) * fs;
    EXPECT_NEAR (delay, 40.5, 0.01);
}

class ReadLimits : public ::testing::TestWithParam<Read>
{
};

// A delay beyond the valid range, or no number at all, reads the nearest valid delay.
TEST_P (ReadLimits, DelaysOutsideTheRangeReadTheNearestValidDelay)
{
    const Read read = GetParam();
    struct Case
    {
        float delay, equivalent;
    };
    // The largest float below 32752, the default length less one block. Infinity counts as no
    // number and reads at delay 0, whereas a huge finite delay is held at this limit.
    const float longest = std::nextafter (32768.0f - 16.0f, 0.0f);
    for (const Case c : { Case { -5.0f, 0.0f },
                          Case { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                          Case { std::numeric_limits<float>::infinity(), 0.0f },
                          Case { 1.0e9f, longest },
                          Case { 40000.0f, longest } })
    {
        ModulatedDelay probe, reference;
        Block in, out, expected;
        // 3000 blocks are 48000 samples, more than the line holds, so even the longest delay ends
        // up reading noise and not just initial silence.
        for (int i = 0; i < 3000; ++i)
        {
            const auto input = test::noise (blockSize, static_cast<std::uint32_t> (i));
            std::copy (input.begin(), input.end(), in.samples.begin());
            for (auto* line : { &probe, &reference })
                writeDelayBlock (*line, in.data());
            read (probe, c.delay, out.data());
            read (reference, c.equivalent, expected.data());
            probe.advance();
            reference.advance();
            ASSERT_EQ (out.samples, expected.samples) << "delay " << c.delay;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothInterpolations, ReadLimits, ::testing::Values (&readDelayLinear, &readDelayAllpassInterp));

// A power of two lets an index wrap with a bitwise and, using length - 1 as the mask. The smallest
// case, length 1, has mask 0.
TEST (ModulatedDelay, ResizeRoundsUpToAPowerOfTwo)
{
    ModulatedDelay line;
    for (const auto& [request, length] : { std::pair { 16300, 16384 }, { 20000, 32768 }, { 2, 2 }, { 8192, 8192 },
                                          { 1, 1 }, { 100000, 131072 } })
    {
        line.resize (request);
        EXPECT_EQ (line.length, length) << request;
        EXPECT_EQ (line.mask, length - 1) << request;
    }
}

// Staying just below length - blockSize keeps the second tap of an interpolated read within the
// line. For lengths shorter than a block the result is negative: length 8 gives the float next to
// -8 on the side of 0.
TEST (ModulatedDelay, TheLongestReadDelayIsTheFloatJustBelowTheLengthLessOneBlock)
{
    ModulatedDelay line;
    for (int length = 1; length <= 32768; length *= 2)
    {
        line.resize (length);
        EXPECT_EQ (line.longestReadDelay(), std::nextafter (static_cast<float> (length - blockSize), 0.0f)) << length;
    }
}

TEST_F (RampLine, ResizeToTheSameLengthKeepsEverythingAndANewLengthSilences)
{
    writeRamp (100);
    line.interpolationState = 0.25f;
    const float newest = static_cast<float> (samplesWritten);
    const int index = line.writeIndex;
    // 20000 rounds up to 32768, the length the line already has, so nothing may change. What
    // counts is the rounded length, not the request.
    line.resize (20000);
    EXPECT_EQ (line.writeIndex, index);
    EXPECT_EQ (line.interpolationState, 0.25f);
    // The newest sample sits one above the write index, since the line fills toward lower indexes.
    // The mask covers the wrap at the end.
    EXPECT_EQ (line.buffer[(index + 1) & line.mask], newest);

    line.resize (40000);
    EXPECT_EQ (line.length, 65536);
    // Gives the longer line a signal, a moved write index and a state of its own, so the reset
    // checked after the next resize has something to undo.
    writeRamp (samplesWritten + 1000);
    line.interpolationState = 0.5f;
    line.resize (16300);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.interpolationState, 0.0f);
    for (int i = 0; i < line.length; ++i)
        ASSERT_EQ (line.buffer[i], 0.0f);
}

// Unlike a resize to a new length, a clear leaves the write index where it is.
TEST_F (RampLine, ClearSilencesTheLineAndKeepsTheWriteIndex)
{
    writeRamp (1000);
    line.interpolationState = 0.5f;
    const int index = line.writeIndex;
    line.clear();
    EXPECT_EQ (line.writeIndex, index);
    EXPECT_EQ (line.interpolationState, 0.0f);
    // writeRamp has already advanced the line, so a delay of 16 starts at the last block written.
    // The ramp stopped at 1008 samples, so 2000 reaches a part it had not filled.
    for (const float d : { 16.0f, 500.5f, 2000.0f })
    {
        Block out;
        readDelayLinear (line, d, out.data());
        for (int k = 0; k < blockSize; ++k)
            EXPECT_EQ (out[k], 0.0f);
    }
}

TEST (ModulatedDelay, InPlaceAndSeparateBlocksGiveIdenticalBits)
{
    for (const Read read : { &readDelayLinear, &readDelayAllpassInterp })
        EXPECT_TRUE (test::inPlaceMatchesSeparate ([] { return std::make_unique<ModulatedDelay>(); },
                                                   [read] (ModulatedDelay& line, const float* in, float* out) {
                                                       writeDelayBlock (line, in);
                                                       // 7.3 is shorter than a block, so part of the output
                                                       // comes from the block just written. Input and
                                                       // output may share memory because the input is
                                                       // stored in the line before the read overwrites it.
                                                       read (line, 7.3f, out);
                                                       line.advance();
                                                   }));
}
} // namespace corvane
