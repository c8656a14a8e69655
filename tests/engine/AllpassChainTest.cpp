/*
 * Tests the modulated allpass chain from its parts up to whole chains: the coin-flip generator,
 * the four-lane modulators, the single-stage kernels, and chains run alone or through a shared
 * interpolator bank. Signals go through in blocks of 16 samples, and every process call takes the
 * generator its modulators draw from, so equal seeds and an equal order of draws give comparable
 * runs. Many tests read the chain's internal fields directly, and several first run a signal
 * through so that the smoothed gain and depth have settled before anything is measured.
 */
#include "engine/AllpassChain.h"

#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace corvane
{
namespace
{
    using test::Block;

    // A generator state whose next draw is the given value.
    std::uint32_t stateBeforeDraw (int draw)
    {
        std::uint32_t inverse = 214013u; // Newton's iteration for the inverse modulo 2^32
        // An odd number is its own inverse modulo 8, so the starting value has 3 correct low bits.
        // Each pass doubles them to 6, 12, 24 and 48, which covers all 32 bits within the five
        // passes.
        for (int i = 0; i < 5; ++i)
            inverse *= 2u - 214013u * inverse;
        // Undoes one step of the generator: the wanted next state is the draw in bits 16 to 30
        // with zeros below, so the addend is subtracted and the multiplier divided out. Unsigned
        // arithmetic wraps, which is exactly the modulus needed.
        return ((static_cast<std::uint32_t> (draw) << 16) - 2531011u) * inverse;
    }

    // A chain of one stage at 48 kHz whose smoothers settle within a few blocks.
    struct OneStageChain
    {
        AllpassChain chain;
        CoinFlipGenerator generator;

        // The stage count is set before the delays, so the address of a single float serves as the
        // whole delay table. The sample rate comes first because the delays are turned into
        // samples.
        OneStageChain (float delayMs, float gain, float depthMs, float modRate = 0.5f)
        {
            chain.setSampleRate (48000.0f);
            chain.setNumStages (1);
            chain.setStageDelaysMs (&delayMs);
            chain.setSizeImmediately (1.0f);
            chain.setGain (gain);
            chain.setModDepthMs (depthMs);
            chain.setModRate (modRate);
            chain.setSmoothingMs (1.0f);
        }

        // The chain and generator keep their state between calls, so a test can run silence or
        // noise first and measure in a second run.
        std::vector<float> run (const std::vector<float>& input, Interpolation interpolation)
        {
            return test::processBlocks (input, [&] (const float* in, float* out) {
                chain.process (in, out, interpolation, generator);
            });
        }
    };

    using StageKernel = void (*) (ModulatedDelay&, const float*, float*, float, float) noexcept;

    // The engine's first short chain: its table at 44100 Hz.
    constexpr float shortTableMs[] = { 60.0f, 62.0f, 67.2f, 75.6f };
} // namespace

TEST (AllpassChain, StageImpulseResponseIsASchroederAllpass)
{
    for (const float g : { 0.618f, 0.3f, -0.5f })
    {
        OneStageChain c (10.0f, g, 0.0f); // 480 samples, so M = 464
        // 100 blocks of silence let the gain reach its target. Otherwise the impulse would meet a
        // gain that is still moving.
        c.run (std::vector<float> (1600, 0.0f), Interpolation::linear);
        ASSERT_NEAR (c.chain.smoothedGain.value, g, 1e-6f);

        // 1920 samples are 120 whole blocks and hold the direct pulse and four echoes, the last at
        // sample 1856.
        std::vector<float> impulse (4 * 464 + 64, 0.0f);
        impulse[0] = 1.0f;
        const auto response = c.run (impulse, Interpolation::linear);
        for (std::size_t n = 0; n < response.size(); ++n)
        {
            const auto trips = static_cast<int> (n / 464);
            const bool echo = n % 464 == 0;
            // The pulse comes out at once scaled by -g, then every 464 samples with a factor of 1
            // - g² and one more g per further trip. For g = -0.5 the values are 0.5, 0.75, -0.375,
            // 0.1875 and so on; every sample between must be zero.
            const float wanted = ! echo ? 0.0f : trips == 0 ? -g : std::pow (g, static_cast<float> (trips - 1)) * (1.0f - g * g);
            ASSERT_NEAR (response[n], wanted, 1e-5f) << "gain " << g << " sample " << n;
        }
    }
}

struct EnergyCase
{
    Interpolation interpolation;
    double frequency;
    // Bounds for output energy divided by input energy. A lowest ratio of 0 leaves only the upper
    // bound in force.
    double lowestRatio, highestRatio;
};

class ChainEnergy : public ::testing::TestWithParam<EnergyCase>
{
};

// With the modulation at the short chains' full depth (2 ms) and the default rate, the
// allpass-interpolated chain keeps the energy of what passes through it within 2 % at every
// frequency, while linear interpolation, by design, takes some of the highs. (Much faster
// modulation lets the allpass interpolator's coefficient steps add a few per cent at the top.)
TEST_P (ChainEnergy, OutputEnergyOverTheWholeTailMatchesTheInput)
{
    const auto& param = GetParam();
    AllpassChain chain;
    chain.setSampleRate (44100.0f);
    chain.setNumStages (4);
    chain.setStageDelaysMs (shortTableMs);
    chain.setSizeImmediately (1.0f);
    chain.setGain (0.618f);
    chain.setModRate (0.5f);
    chain.setModDepthMs (2.0f);
    chain.setSmoothingMs (1.0f);
    // A fixed seed makes the modulation, and with it the measured ratio, repeatable.
    CoinFlipGenerator generator { 12345u };

    // One second of tone followed by seven of silence, so that the energy still circulating in the
    // stages comes out and is counted.
    std::vector<float> input = test::sine (44100 * 8, param.frequency, 44100.0);
    std::fill (input.begin() + 44100, input.end(), 0.0f);
    const auto output = test::processBlocks (input, [&] (const float* in, float* out) {
        chain.process (in, out, param.interpolation, generator);
    });
    const double ratio = test::energy (output) / test::energy (input);
    EXPECT_GE (ratio, param.lowestRatio);
    EXPECT_LE (ratio, param.highestRatio);
    // The ratio means something only if the tail fits in the output. The last tenth of a second
    // may hold no more than a billionth of the input's energy.
    EXPECT_LT (test::energy (output, output.size() - 4410), 1e-9 * test::energy (input)) << "the tail has not died";
}

// A linear interpolator reading midway between two samples averages them, which scales 15 kHz at
// 44.1 kHz by cos(π * 15000 / 44100), about 0.48, but 200 Hz by almost exactly 1. Hence the linear
// chain must meet the 2 % limits at 200 Hz and must lose energy at 8 and 15 kHz.
INSTANTIATE_TEST_SUITE_P (Interpolations,
                          ChainEnergy,
                          ::testing::Values (EnergyCase { Interpolation::allpass, 200.0, 0.98, 1.02 },
                                             EnergyCase { Interpolation::allpass, 2000.0, 0.98, 1.02 },
                                             EnergyCase { Interpolation::allpass, 15000.0, 0.98, 1.02 },
                                             EnergyCase { Interpolation::linear, 200.0, 0.98, 1.02 },
                                             EnergyCase { Interpolation::linear, 8000.0, 0.0, 0.7 },
                                             EnergyCase { Interpolation::linear, 15000.0, 0.0, 0.3 }));

TEST (AllpassChain, StageDelayTableSetsTheLongestDelayAndRelativeShares)
{
    AllpassChain chain;
    chain.setSampleRate (44100.0f);
    chain.setNumStages (4);
    chain.setStageDelaysMs (shortTableMs);
    // 75.6 ms at 44100 Hz is 3333.96 samples, cut down to a whole number.
    EXPECT_EQ (chain.maxDelaySamples, 3333);
    for (int j = 0; j < 4; ++j)
    {
        // Each stage is stored as its share of the longest delay; 60 ms becomes about 0.794.
        EXPECT_FLOAT_EQ (chain.relativeDelays[static_cast<std::size_t> (j)], shortTableMs[j] / 75.6f) << j;
        // The stages all get the length the longest one needs, here the next power of two above
        // 3333, even where their own delay is shorter.
        EXPECT_EQ (chain.stages[static_cast<std::size_t> (j)].length, 4096) << j;
    }
    // Stages that are not in use shrink to a minimal line.
    for (std::size_t j = 4; j < AllpassChain::maxStages; ++j)
        EXPECT_EQ (chain.stages[j].length, 2) << j;
}

TEST (AllpassChain, StageModulationFollowsRateAndSpread)
{
    AllpassChain chain;
    chain.setSampleRate (44100.0f);
    chain.setNumStages (4);
    chain.setBlockSize (16.0f);
    chain.setModRate (0.7f);
    chain.setRateSpread (1.047f);
    // Modulators step once per block, so their clock is 44100 / 16 = 2756.25 Hz. The step is twice
    // the rate divided by that, about 0.000508.
    EXPECT_FLOAT_EQ (chain.lfos[0].stepSize[0], 2.0f * 0.7f / 2756.25f);
    EXPECT_EQ (chain.lfos[0].period[0], 1253);
    // Each stage runs 1.047 times as fast as the one before it. Stage 3 is therefore 1.047³, about
    // 1.148 times, as fast as stage 0, and its period shrinks accordingly from 1253 to 1092
    // blocks.
    EXPECT_FLOAT_EQ (chain.lfos[0].stepSize[3], 2.0f * 0.7f * 1.047f * 1.047f * 1.047f / 2756.25f);
    EXPECT_EQ (chain.lfos[0].period[3], 1092);
}

// Such a modulator still moves at its rate, however slowly: over one second, 3000 blocks at 48 kHz, its value
// travels twice the rate.
TEST (AllpassChain, ModulationRatesWithoutARepresentablePeriodSaturate)
{
    AllpassChain chain;
    chain.setSampleRate (48000.0f);
    chain.setBlockSize (16.0f);
    for (const float rate : { 0.0f, 1.0e-9f })
    {
        chain.setModRate (rate);
        // At these rates the period in blocks is infinite or too large for an int, and converting
        // such a float would be undefined behaviour, so the largest int must stand in.
        EXPECT_EQ (chain.lfos[0].period[0], std::numeric_limits<int>::max()) << rate;
        EXPECT_FLOAT_EQ (chain.lfos[0].stepSize[0] * 3000.0f, 2.0f * rate) << rate;
    }
}

// Each lane at its own rate: a step of 0.03, 0.02, 0.045 and 0.01 per block.
TEST (FourRandomLfos, EachLaneRisesByItsStepAndTurnsAtPlusAndMinusOne)
{
    FourRandomLfos lfos;
    const float rates[4] = { 45.0f, 30.0f, 67.5f, 15.0f };
    for (int lane = 0; lane < 4; ++lane)
        lfos.setRate (lane, 3000.0f, 1.0f, rates[lane]);
    CoinFlipGenerator generator;
    Float4 previous {}, highest {}, lowest {};
    int turns[4] = {};
    for (int block = 0; block < 1200; ++block)
    {
        // Copied before the step, because the step may change the increment. The value must move
        // by the old one, so a turn takes effect from the next block on.
        const Float4 rising = lfos.increment;
        const Float4 value = lfos.step (generator, 4);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_NEAR (value[lane] - previous[lane], rising[lane], 1e-6f) << lane;
            if (lfos.increment[lane] != rising[lane])
            {
                ++turns[lane];
                // The direction may change only once the value has reached or passed an end, never
                // on the way there.
                EXPECT_TRUE (value[lane] >= 1.0f || value[lane] <= -1.0f)
                    << "lane " << lane << " turned at " << value[lane];
            }
            highest[lane] = std::max (highest[lane], value[lane]);
            lowest[lane] = std::min (lowest[lane], value[lane]);
        }
        previous = value;
    }
    for (int lane = 0; lane < 4; ++lane)
    {
        // The slowest lane travels 0.01 * 1200 = 12 in all: 1 to the first end, then 2 per
        // crossing, which makes about six turns. The faster lanes make more.
        EXPECT_GE (turns[lane], 5) << lane;
        // A lane turns after passing its end, so it may overshoot, but by less than one step.
        EXPECT_LT (highest[lane], 1.0f + lfos.stepSize[lane]) << lane;
        EXPECT_GT (lowest[lane], -1.0f - lfos.stepSize[lane]) << lane;
    }
}

TEST (FourRandomLfos, LanesBeyondTheActiveOnesStandStill)
{
    for (int active = 0; active < 4; ++active)
    {
        FourRandomLfos lfos;
        // A counter of 0 makes a lane due for a coin flip. All four are due here, so any idle lane
        // that was stepped would draw a number or reload its counter.
        lfos.counter = Int4 { 0, 0, 0, 0 };
        const FourRandomLfos before = lfos;
        CoinFlipGenerator generator { 5u };
        lfos.step (generator, active);
        for (int lane = active; lane < 4; ++lane)
        {
            EXPECT_EQ (lfos.value[lane], before.value[lane]) << active;
            EXPECT_EQ (lfos.increment[lane], before.increment[lane]) << active;
            EXPECT_EQ (lfos.counter[lane], 0) << active;
        }
        // A second generator with the same seed, advanced once per active lane, shows how many
        // numbers were drawn; with no active lane the state must be untouched.
        CoinFlipGenerator expected { 5u };
        for (int draw = 0; draw < active; ++draw)
            expected.next();
        EXPECT_EQ (generator.state, expected.state) << "one draw per active lane that was due";
    }
}

TEST (FourRandomLfos, ACoinFlipAbove16384Reverses)
{
    // The two middle draws sit on either side of the threshold, and the outer two are the ends of
    // the generator's range.
    for (const auto& [draw, reverses] : { std::pair { 16385, true }, { 16384, false }, { 32767, true }, { 0, false } })
    {
        FourRandomLfos lfos;
        lfos.counter[0] = 0;
        CoinFlipGenerator generator { stateBeforeDraw (draw) };
        lfos.step (generator, 1);
        EXPECT_EQ (lfos.increment[0] < 0.0f, reverses) << draw;
        // The counter is reloaded with the period and counted down within the same step.
        EXPECT_EQ (lfos.counter[0], lfos.period[0] - 1) << draw;
    }
}

// The draws belong to the due lanes in lane order, as they did when each stage stepped on its own.
TEST (FourRandomLfos, DueLanesDrawInLaneOrder)
{
    // A first draw that reverses, followed by one that does not.
    int first = 16385;
    // Lanes 1 and 3 will be due, so the two draws need opposite results: if the lanes drew in the
    // wrong order, lane 3 would reverse instead of lane 1.
    for (;; ++first)
    {
        CoinFlipGenerator probe { stateBeforeDraw (first) };
        probe.next();
        if (probe.next() <= 16384)
            break;
    }
    FourRandomLfos lfos;
    // Lanes 0 and 2 are not due. They must keep their direction and merely count down from 5 to 4.
    lfos.counter = Int4 { 5, 0, 5, 0 };
    CoinFlipGenerator generator { stateBeforeDraw (first) };
    lfos.step (generator, 4);
    EXPECT_LT (lfos.increment[1], 0.0f);
    EXPECT_GT (lfos.increment[3], 0.0f);
    EXPECT_GT (lfos.increment[0], 0.0f);
    EXPECT_GT (lfos.increment[2], 0.0f);
    EXPECT_EQ (lfos.counter[0], 4);
    EXPECT_EQ (lfos.counter[1], lfos.period[1] - 1);
}

TEST (CoinFlipGenerator, DrawsBits16To30OfTheLinearCongruentialState)
{
    // From state 1 the next state is 214013 + 2531011 = 2745024, and shifting that right by 16
    // gives 41.
    CoinFlipGenerator generator { 1u };
    for (const int expected : { 41, 18467, 6334, 26500, 19169 })
        EXPECT_EQ (generator.next(), expected);
}

// With size 1, a 84 ms stage at 48 kHz (4032 samples) and the full 3 ms depth the taps reach
// 4032 + 144 samples; the stage must still read samples of exactly the age it asks for.
TEST (AllpassChain, ALongStageAtFullDepthNeverReadsPastItsLine)
{
    OneStageChain c (84.0f, 0.0f, 3.0f, 5.0f); // gain 0: a pure delay of d - 16
    ASSERT_EQ (c.chain.maxDelaySamples, 4032);

    // Each sample holds its own index plus one, so an output value tells which input sample was
    // read, even between two samples. The largest value, 2^18, is still exact in a float.
    std::vector<float> ramp (1 << 18);
    for (std::size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = static_cast<float> (n + 1);
    const auto output = c.run (ramp, Interpolation::linear);

    double shortest = 1e9, longest = 0.0;
    // The first 8192 samples are skipped: the line must have filled and the depth must have
    // settled.
    for (std::size_t n = 8192; n < output.size(); ++n)
    {
        // The age of what was read: an output of 6000 at n = 9999 means a delay of 4000 samples.
        const double lag = static_cast<double> (n + 1) - output[n];
        shortest = std::min (shortest, lag);
        longest = std::max (longest, lag);
    }
    // The delay is centred on 4032 - 16 = 4016 and swings by 144. The 2 extra samples on each side
    // leave room for rounding.
    EXPECT_GE (shortest, 4032 - 16 - 144 - 2);
    EXPECT_LE (longest, 4032 - 16 + 144 + 2);
    EXPECT_GE (longest, 4032 - 16 + 140) << "the modulation never reached its full depth";
}

// The active stages hold their longest delay with room for the full modulation at every rate, and no
// more than the next power of two: a lower rate gives back what a higher one took. The stages a new
// chain has beyond the four it keeps give back theirs.
TEST (AllpassChain, StagesHoldWhatTheRateNeedsAndNoMore)
{
    const float tableMs[] = { 60.0f, 62.0f, 67.2f, 84.0f };
    AllpassChain chain;
    chain.setSampleRate (44100.0f);
    chain.setNumStages (4);
    chain.setStageDelaysMs (tableMs);

    // The rates climb to 192 kHz and then drop back to 44.1 kHz, so the last round shows whether
    // the lines shrink again.
    for (const float rate : { 1.0f, 100.0f, 8000.0f, 22050.0f, 48000.0f, 96000.0f, 176400.0f, 192000.0f, 44100.0f })
    {
        chain.setSampleRate (rate);
        chain.setStageDelaysMs (tableMs);
        const float deepest = 84.0f * rate / 1000.0f + AllpassChain::maxModDepthMs * rate / 1000.0f;
        for (std::size_t j = 0; j < AllpassChain::maxStages; ++j)
        {
            const auto length = static_cast<float> (chain.stages[j].length);
            if (j < 4)
            {
                // A line can serve delays up to its length plus 15, because a whole block is
                // handled at a time, so it may be slightly shorter than the deepest tap.
                EXPECT_GE (length + blockSize - 1, deepest) << rate;
                // Rounding up to a power of two less than doubles the need; a line twice as long
                // as necessary would fail here.
                EXPECT_LT (length, 2.0f * (deepest + blockSize + 1)) << rate;
            }
            else
            {
                EXPECT_LE (length, 2.0f) << rate << ", stage " << j;
            }
        }
    }
}

class StageLimits : public ::testing::TestWithParam<StageKernel>
{
};

// A stage delay outside 32 .. length + 15, or no number at all, acts as the nearest valid delay.
TEST_P (StageLimits, DelaysOutsideTheRangeActAsTheNearestValidDelay)
{
    struct Case
    {
        float delay, equivalent;
    };
    // Not-a-number fails every ordered comparison, so it has to land on the lower limit like the
    // values that are too small. The last case exceeds the upper limit by only half a sample.
    for (const Case c : { Case { 3.0f, 32.0f },
                          Case { std::numeric_limits<float>::quiet_NaN(), 32.0f },
                          Case { -std::numeric_limits<float>::infinity(), 32.0f },
                          Case { 5000.0f, 1024.0f + 15.0f },
                          Case { 1039.5f, 1024.0f + 15.0f } })
    {
        ModulatedDelay probe (1024), reference (1024);
        // 500 blocks are 8000 samples, so the 1024-sample lines wrap several times and the limits
        // are tried at many write positions.
        for (int i = 0; i < 500; ++i)
        {
            // Fresh noise for each block, so a tap at the wrong age would read different samples.
            const auto input = test::noise (blockSize, static_cast<std::uint32_t> (i));
            Block in, out, expected;
            std::copy (input.begin(), input.end(), in.samples.begin());
            GetParam() (probe, in.data(), out.data(), c.delay, 0.5f);
            GetParam() (reference, in.data(), expected.data(), c.equivalent, 0.5f);
            // The kernels leave the write position alone. The caller advances the line once per
            // block, after the kernel has run.
            probe.advance();
            reference.advance();
            ASSERT_EQ (out.samples, expected.samples) << "delay " << c.delay;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothInterpolations,
                          StageLimits,
                          ::testing::Values (&processAllpassStageLinear, &processAllpassStageAllpassInterp));

TEST (AllpassChain, ClearSilencesTheStagesAndKeepsTheModulators)
{
    OneStageChain c (20.0f, 0.618f, 2.0f, 3.0f);
    c.run (test::noise (48000, 4u), Interpolation::allpass);
    // A copy, so the modulators can be compared after the clear.
    const FourRandomLfos before = c.chain.lfos[0];
    const float gain = c.chain.smoothedGain.value;
    c.chain.clear();
    EXPECT_EQ (c.chain.lfos[0].value[0], before.value[0]);
    EXPECT_EQ (c.chain.lfos[0].counter[0], before.counter[0]);
    EXPECT_EQ (c.chain.smoothedGain.value, gain);
    // 4800 samples are five times the 20 ms delay, long enough for anything left in the line to
    // come out. The energy must be exactly zero.
    const auto output = c.run (std::vector<float> (4800, 0.0f), Interpolation::allpass);
    EXPECT_EQ (test::energy (output), 0.0);
}

TEST (AllpassChain, InPlaceAndSeparateBlocksGiveIdenticalBits)
{
    for (const auto interpolation : { Interpolation::linear, Interpolation::allpass })
    {
        // Each copy draws its coin flips from its own generator.
        EXPECT_TRUE (test::inPlaceMatchesSeparate (
            [] {
                // The one-stage chain is rebuilt as four stages. The count is raised before the
                // table is passed, as in the constructor.
                auto c = std::make_unique<OneStageChain> (20.0f, 0.618f, 3.0f, 4.0f);
                c->chain.setNumStages (4);
                c->chain.setStageDelaysMs (shortTableMs);
                return c;
            },
            [interpolation] (OneStageChain& c, const float* in, float* out) {
                c.chain.process (in, out, interpolation, c.generator);
            },
            1 << 15));
    }
    // The kernels are also tried on their own, with a fractional delay so that interpolation
    // really takes place. Working in place demands that an input sample is read before the output
    // overwrites it.
    for (const StageKernel kernel : { &processAllpassStageLinear, &processAllpassStageAllpassInterp })
        EXPECT_TRUE (test::inPlaceMatchesSeparate ([] { return std::make_unique<ModulatedDelay> (512); },
                                                   [kernel] (ModulatedDelay& stage, const float* in, float* out) {
                                                       kernel (stage, in, out, 100.37f, 0.6f);
                                                       stage.advance();
                                                   }));
}

// Chains that share a bank step their interpolators side by side; every chain must still get its own
// taps, interpolator memory and coin flips, whatever mix of stage counts and interpolations shares it.
TEST (AllpassChain, ChainsSharingABankMatchChainsRunAlone)
{
    struct Setup
    {
        AllpassChain chains[3];
        CoinFlipGenerator generator;
    };
    // Twelve stages in all, in chains that fill one group of four lanes, leave a lane idle, or
    // spill into a second group.
    const int stageCounts[3] = { 4, 3, 5 };
    const float stageTableMs[5] = { 60.0f, 62.0f, 67.2f, 75.6f, 81.3f }; // enough entries for every count
    const Interpolation interpolations[3] = { Interpolation::allpass, Interpolation::linear, Interpolation::allpass };
    // Builds two identical setups with the same seed. The three chains of a setup share one
    // generator, so the order in which they draw affects every one of them.
    const auto makeSetup = [&] {
        auto s = std::make_unique<Setup>();
        s->generator.state = 99u;
        for (int i = 0; i < 3; ++i)
        {
            AllpassChain& chain = s->chains[i];
            chain.setSampleRate (48000.0f);
            chain.setNumStages (stageCounts[i]);
            chain.setStageDelaysMs (stageTableMs);
            chain.setModDepthMs (3.0f);
            chain.setModRate (40.0f);
        }
        return s;
    };
    const auto alone = makeSetup();
    const auto shared = makeSetup();
    InterpolatorBank bank;

    const std::vector<float> input = test::noise (1 << 16, 7u);
    for (std::size_t n = 0; n < input.size(); n += blockSize)
    {
        Block expected[3], actual[3];
        for (int i = 0; i < 3; ++i)
            alone->chains[i].process (&input[n], expected[i].data(), interpolations[i], alone->generator);

        // One round per block: empty the bank, let each chain prepare its stages in it, run all
        // interpolators once, then let each chain finish its output. The lone chains do all this
        // within process.
        bank.clear();
        // Coin flips are drawn while preparing, so the chains must be prepared in the order in
        // which the lone chains are processed.
        for (int i = 0; i < 3; ++i)
            shared->chains[i].prepare (interpolations[i], shared->generator, bank);
        bank.run();
        for (int i = 0; i < 3; ++i)
            shared->chains[i].finish (&input[n], actual[i].data());

        // Compares bits, not values: even a zero with the other sign counts as a difference.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ (std::memcmp (expected[i].data(), actual[i].data(), sizeof (float) * blockSize), 0) << "chain " << i << ", sample " << n;
    }
}
} // namespace corvane
