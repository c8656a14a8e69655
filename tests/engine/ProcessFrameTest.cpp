/*
 * Runs ReverbEngine on impulses and noise bursts and checks what a host relies on: the lag of the
 * wet signal, independence from block sizes, in-place buffers, an exact dry path and recovery from
 * NaN or infinity. The comparison tests build two equal engines, feed them the same input along
 * different paths and demand the same bits. Other tests reach into engine fields such as
 * blockPosition, workBlocks and delayTargetSamples, either to pin the starting state or to plant a
 * bad value that the next call has to handle.
 */
#include "engine/ReverbEngine.h"

#include "tests/engine/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace corvane
{
namespace
{
    using test::StereoSignal;

    constexpr std::size_t oneSecond = test::testSampleRate;

    // Compares bytes rather than values, so 0.0 and -0.0 count as different and a NaN matches a
    // NaN with the same bits. The size test comes first because memcmp would otherwise read past
    // the end of a shorter b.
    bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    std::unique_ptr<ReverbEngine> makeRoutineEngine (int routine, float feedback = 0.7f)
    {
        auto engine = test::makeEngine();
        test::selectRoutine (*engine, routine);
        engine->setParameter (Parameter::feedback, feedback);
        return engine;
    }

    // The burst must not be longer than total, or the copies run past the end of x. Different
    // seeds give the two channels different noise, so swapped channels would show in a comparison.
    StereoSignal noiseBurst (std::size_t burst, std::size_t total)
    {
        StereoSignal x (total);
        const auto l = test::noise ((int) burst, 11u), r = test::noise ((int) burst, 12u);
        std::copy (l.begin(), l.end(), x.left.begin());
        std::copy (r.begin(), r.end(), x.right.begin());
        return x;
    }

    class WetLag : public ::testing::TestWithParam<int>
    {
    };

    // The wet signal comes out one 16-sample block after the dry one, wherever the impulse falls in the
    // grid and however the host cuts its blocks.
    TEST_P (WetLag, MonoWetLagsDryBySixteenSamples)
    {
        const int hostBlockSize = GetParam();
        for (int position = 0; position < blockSize; ++position)
        {
            // Each position gets a new engine that first runs on silence. The assertion below then
            // pins the start of the 16-sample grid, so the index of the impulse is also its slot
            // in the block: an impulse at 5 is expected at 5 + 16 = 21.
            auto engine = test::makeEngine();
            engine->setParameter (Parameter::wetDry, 1.0f);
            test::run (*engine, test::silence (oneSecond), { hostBlockSize });
            ASSERT_EQ (engine->blockPosition, 0);

            StereoSignal impulse (256);
            impulse.left[(std::size_t) position] = impulse.right[(std::size_t) position] = 1.0f;
            const auto out = test::run (*engine, impulse, { hostBlockSize });
            // The first wet sample is the direct path of 24 allpass stages: about 0.91^24.
            EXPECT_EQ (test::firstAbove (out.left, 1.0e-3), position + blockSize) << "position " << position;
            EXPECT_EQ (test::firstAbove (out.right, 1.0e-3), position + blockSize) << "position " << position;
        }
    }

    // Covers single samples, exactly one block, whole multiples and sizes that do not divide: 100
    // is six blocks and 4 samples, so successive calls end at different slots of the grid.
    INSTANTIATE_TEST_SUITE_P (ProcessFrame, WetLag, ::testing::Values (1, 7, 16, 100, 512));

    class EveryRoutine : public ::testing::TestWithParam<int>
    {
    };

    TEST_P (EveryRoutine, OutputDoesNotDependOnHostBlockSizes)
    {
        const auto input = noiseBurst (6000, 12000);
        auto whole = makeRoutineEngine (GetParam());
        auto pieces = makeRoutineEngine (GetParam());
        const auto reference = test::run (*whole, input, { 16 });
        // The zeros are empty calls between real ones. After 1 + 7 + 0 samples the 100-sample call
        // starts eight samples in, so a block has to be gathered across several calls.
        const auto cut = test::run (*pieces, input, { 1, 7, 0, 100, 512, 3, 0, 33 });
        EXPECT_TRUE (bitIdentical (reference.left, cut.left));
        EXPECT_TRUE (bitIdentical (reference.right, cut.right));
    }

    TEST_P (EveryRoutine, InPlaceMatchesSeparateBuffers)
    {
        const auto input = noiseBurst (6000, 9000);
        auto separate = makeRoutineEngine (GetParam());
        auto inPlace = makeRoutineEngine (GetParam());
        const auto reference = test::run (*separate, input, { 100 });
        auto buffers = input;
        for (std::size_t start = 0; start < buffers.size(); start += 100)
        {
            const int count = (int) std::min<std::size_t> (100, buffers.size() - start);
            // Input and output pointers are the same here, so a sample written before its input
            // was read would change the result. The block size of 100 matches the reference run.
            inPlace->process (buffers.left.data() + start, buffers.right.data() + start, buffers.left.data() + start,
                              buffers.right.data() + start, count);
        }
        EXPECT_TRUE (bitIdentical (reference.left, buffers.left));
        EXPECT_TRUE (bitIdentical (reference.right, buffers.right));
    }

    TEST_P (EveryRoutine, DryOnlyPassesTheInputUnchanged)
    {
        auto engine = makeRoutineEngine (GetParam());
        engine->setParameter (Parameter::wetDry, 0.0f);
        const auto input = noiseBurst (8000, 8000);
        // There is no settling run before this one, so the bits have to agree from the first
        // sample on.
        const auto out = test::run (*engine, input, { 100 });
        EXPECT_TRUE (bitIdentical (input.left, out.left));
        EXPECT_TRUE (bitIdentical (input.right, out.right));
    }

    TEST_P (EveryRoutine, NonFiniteInputCountsAsSilence)
    {
        // With full feedback, a bad value that got into the loop would keep going round and still
        // be there in the second run.
        auto engine = makeRoutineEngine (GetParam(), 1.0f);
        engine->setParameter (Parameter::wetDry, 0.0f);
        auto input = noiseBurst (4800, 48000);
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        // A step of 97 leaves remainder 1 on division by 3, so the three bad values take turns: n
        // = 5 gives minus infinity, 102 gives NaN and 199 gives plus infinity.
        for (std::size_t n = 5; n < 4800; n += 97)
            input.left[n] = bad[n % 3];
        const auto dry = test::run (*engine, input, { 64 });
        for (std::size_t n = 0; n < 4800; ++n)
        {
            const float expected = std::isfinite (input.left[n]) ? input.left[n] : 0.0f;
            ASSERT_EQ (dry.left[n], expected) << n;
        }

        engine->setParameter (Parameter::wetDry, 1.0f);
        // The same engine gets the same spoiled input again, now heard through the wet path. The
        // level check below keeps a silent output, which is finite too, from passing.
        const auto wet = test::run (*engine, input, { 64 });
        EXPECT_TRUE (test::allFinite (wet.left));
        EXPECT_TRUE (test::allFinite (wet.right));
        EXPECT_GT (test::rms (wet.left), 1.0e-3);
    }

    // GoogleTest applies this to the whole suite, including the EveryRoutine test defined further
    // down.
    INSTANTIATE_TEST_SUITE_P (ProcessFrame, EveryRoutine, ::testing::Range (0, numRoutines));

    TEST (ProcessFrame, EmptyBlockChangesNothing)
    {
        auto engine = makeRoutineEngine (3);
        // 1005 samples are 62 blocks and 13 samples, which leaves the grid in mid-block, where
        // both a reset and an advance of the position would be noticed.
        test::run (*engine, noiseBurst (1000, 1005));
        const int position = engine->blockPosition;
        // The outputs start at 7, which is neither silence nor the input value, so any write of
        // those two shows.
        float in[1] = { 0.5f }, out0[1] = { 7.0f }, out1[1] = { 7.0f };
        engine->process (in, in, out0, out1, 0);
        EXPECT_EQ (engine->blockPosition, position);
        EXPECT_EQ (out0[0], 7.0f);
        EXPECT_EQ (out1[0], 7.0f);
    }

    // Whatever lets a value that is not finite into the loop, it must not stay there for good.
    TEST_P (EveryRoutine, NonFiniteStateIsCleared)
    {
        auto engine = makeRoutineEngine (GetParam(), 1.0f);
        engine->setParameter (Parameter::wetDry, 1.0f);
        test::settle (*engine);
        test::run (*engine, noiseBurst (4800, 4800));
        // Planted straight into the engine between two runs, so these values bypass whatever
        // process does with its input.
        engine->workBlocks[2][3] = std::numeric_limits<float>::quiet_NaN();
        engine->workBlocks[3][5] = std::numeric_limits<float>::infinity();
        const auto out = test::run (*engine, noiseBurst (4800, 9600));
        EXPECT_TRUE (test::allFinite (out.left));
        EXPECT_TRUE (test::allFinite (out.right));
        EXPECT_GT (test::rms (out.left, 4800), 1.0e-3);
    }

    TEST (ProcessFrame, DelayStageRepairsUnusableLengths)
    {
        auto engine = makeRoutineEngine (0);
        alignas (16) float in[blockSize] = { 1.0f }, out[blockSize];
        // The longest delay allowed leaves one block and one sample of the line free: a length of
        // 1000 would give 983.
        const float limit = (float) (engine->delays[0].length - blockSize - 1);
        const float cases[][2] = { { std::numeric_limits<float>::quiet_NaN(), 100.0f },
                                   { 1.0e9f, std::numeric_limits<float>::infinity() },
                                   { -50.0f, -std::numeric_limits<float>::infinity() } };
        for (const auto& c : cases)
        {
            // Each pair spoils the target, the smoothed value or both. The engine is not rebuilt
            // between cases, so each one starts from what the last one left.
            engine->delayTargetSamples[0] = c[0];
            engine->smoothedDelayLengths[0].value = c[1];
            engine->processDelayStage (0, 0, 0, in, out, Interpolation::allpass);
            EXPECT_TRUE (std::isfinite (engine->delaySamples[0]));
            EXPECT_GE (engine->delaySamples[0], 0.0f);
            EXPECT_LE (engine->delaySamples[0], limit);
            for (float v : out)
                EXPECT_TRUE (std::isfinite (v));
        }
    }

    TEST (ProcessFrame, TableEntriesAreTheNamedRoutines)
    {
        // The index is 12 for dark, plus 3 times the reverb mode, plus the shift mode: 16 = 12 + 3
        // * 1 + 1 is dark, big stereo, dual.
        EXPECT_EQ (ReverbEngine::routineTable[0], &ReverbEngine::processMonoSingleBright);
        EXPECT_EQ (ReverbEngine::routineTable[16], &ReverbEngine::processBigStereoDualDark);
        EXPECT_EQ (ReverbEngine::routineTable[23], &ReverbEngine::processSmallStereoBypassDark);
    }

    TEST (ProcessFrame, ParameterChangesWithNonFiniteValuesKeepTheOutputFinite)
    {
        auto engine = makeRoutineEngine (4, 1.0f);
        const auto input = noiseBurst (48000, 48000);
        StereoSignal out (input.size());
        for (std::size_t start = 0; start < input.size(); start += 480)
        {
            // Walks through the parameters, one per 480 samples: the first step gives parameter 0
            // infinity, the second gives parameter 1 NaN. Both setters run before process, so the
            // audio is made with whatever they leave behind.
            const int index = (int) (start / 480) % numParameters;
            engine->setParameter (index, (start / 480) % 2 ? std::numeric_limits<float>::quiet_NaN()
                                                             : std::numeric_limits<float>::infinity());
            engine->setParameterPlain (index, -std::numeric_limits<float>::infinity());
            engine->process (input.left.data() + start, input.right.data() + start, out.left.data() + start,
                             out.right.data() + start, 480);
        }
        EXPECT_TRUE (test::allFinite (out.left));
        EXPECT_TRUE (test::allFinite (out.right));
    }
} // namespace
} // namespace corvane
