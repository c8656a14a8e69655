/*
 * Checks the state that ReverbEngine derives from its parameters, its sample rate and clear(),
 * mostly by comparing the engine's own fields with values worked out by hand or with the helper
 * functions the engine headers provide. Most tests start from makeEngine, which applies the table
 * defaults at 48 kHz; those about construction and single records use a bare ReverbEngine instead.
 * Audio is run only where a test needs history, such as a ringing tail, a half-filled block or
 * advanced random sources. Those tests first assert that the history exists, then change the rate
 * or clear, and compare again.
 */
#include "engine/BlockKernels.h"
#include "engine/ReverbEngine.h"

#include "tests/engine/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace corvane
{
namespace
{
    // One step from a normalized value to a mode index. With N modes the expected index is x * N
    // rounded up, less 1, and held within 0..N-1, so a product that lands exactly on a boundary
    // belongs to the lower mode.
    struct ModeCase
    {
        int parameter;
        float normalized;
        int expectedIndex;
    };

    // Any parameter other than the reverb and shift modes falls through to the color mode's index,
    // so this is meant for the three mode parameters only.
    int modeIndexOf (const ReverbEngine& engine, int parameter)
    {
        return parameter == Parameter::reverbMode  ? engine.reverbModeIndex
               : parameter == Parameter::shiftMode ? engine.shiftModeIndex
                                                   : engine.colorModeIndex;
    }

    class ModeBoundaries : public ::testing::TestWithParam<ModeCase>
    {
    };

    // Each boundary is taken on the float product x * N: the floats nearest 0.2 ... 0.8 times 5 are exactly
    // 1 ... 4 as floats, which a double product would not give.
    TEST_P (ModeBoundaries, IndexFollowsTheFloatProduct)
    {
        const auto& c = GetParam();
        auto engine = test::makeEngine();
        // Moves to the last mode first (0.99 * 5 = 4.95 selects 4), so that a case expecting a
        // lower index can't pass merely on the 0 left by the defaults.
        engine->setParameter (c.parameter, 0.99f);
        engine->setParameter (c.parameter, c.normalized);
        EXPECT_EQ (modeIndexOf (*engine, c.parameter), c.expectedIndex) << "x = " << c.normalized;
    }

    // The shift mode has 5 steps, the reverb mode 4 and the color mode 2. For example 0.4 * 5 = 2
    // selects 1, 1/3 * 5 = 1.67 also selects 1, and 2/3 * 5 = 3.33 selects 3. For the reverb mode
    // 0.25 * 4 = 1 still selects 0, while the next float above 0.25 selects 1.
    INSTANTIATE_TEST_SUITE_P (
        EngineParameter, ModeBoundaries,
        ::testing::Values (ModeCase { Parameter::shiftMode, 0.2f, 0 }, ModeCase { Parameter::shiftMode, 0.4f, 1 },
                           ModeCase { Parameter::shiftMode, 0.6f, 2 }, ModeCase { Parameter::shiftMode, 0.8f, 3 },
                           ModeCase { Parameter::shiftMode, 1.0f, 4 }, ModeCase { Parameter::shiftMode, 1.0f / 3.0f, 1 },
                           ModeCase { Parameter::shiftMode, 2.0f / 3.0f, 3 }, ModeCase { Parameter::reverbMode, 0.25f, 0 },
                           ModeCase { Parameter::reverbMode, std::nextafter (0.25f, 1.0f), 1 },
                           ModeCase { Parameter::reverbMode, 0.0f, 0 }, ModeCase { Parameter::colorMode, 0.5f, 0 },
                           ModeCase { Parameter::colorMode, std::nextafter (0.5f, 1.0f), 1 },
                           // Values outside 0..1 are limited, so every index stays within its modes.
                           ModeCase { Parameter::reverbMode, 1.5f, 3 }, ModeCase { Parameter::shiftMode, 7.0f, 4 },
                           ModeCase { Parameter::shiftMode, -1.0f, 0 }));

    // The plain value is min + x * (max - min): the high cut at 0.5 gives 100 + 0.5 * 14900 = 7550
    // Hz, and the shift at 0.5 gives -12 + 0.5 * 24 = 0 semitones. These results are whole numbers
    // that a float holds exactly, hence the exact comparison.
    TEST (EngineParameter, LinearCurveMapsToPlainRange)
    {
        auto engine = test::makeEngine();
        engine->setParameter (Parameter::lowCut, 0.0f);
        engine->setParameter (Parameter::highCut, 0.5f);
        engine->setParameter (Parameter::shift, 0.5f);
        EXPECT_EQ (engine->parameters[Parameter::lowCut].plainValue, 10.0f);
        EXPECT_EQ (engine->parameters[Parameter::highCut].plainValue, 7550.0f);
        EXPECT_EQ (engine->parameters[Parameter::shift].plainValue, 0.0f);
    }

    TEST (EngineParameter, DefaultsAreNormalizedFromTheTable)
    {
        // The plain defaults within their ranges: 0.5 of 0..1, 12 of -12..12 semitones, 0, 0.91 of 0..0.99, 0.5,
        // 10 of 10..2000 Hz, 8000 of 100..15000 Hz, 0.5 of 0..5 Hz, 0.3, and the first of each set of modes.
        const float expected[numParameters] = { 0.5f, 1.0f, 0.0f, 0.91f / 0.99f, 0.5f, 0.0f,
                                                (8000.0f - 100.0f) / (15000.0f - 100.0f), 0.1f, 0.3f, 0.0f, 0.0f, 0.0f };
        // A bare engine is enough, as the defaults are available without any parameter having been
        // initialized or set.
        ReverbEngine engine;
        for (int index = 0; index < numParameters; ++index)
        {
            EXPECT_EQ (engine.getParameterDefaultValue (index), expected[index]) << index;
            // The free function and the engine's getter have to agree to the last bit, so a host
            // and the engine start from the same value whichever of them is asked.
            EXPECT_EQ (defaultNormalizedValue (index), expected[index]) << index;
        }
    }

    // A plain set goes one way: it updates plainValue but doesn't work back to a normalized value.
    // getParameter still answers -1 here, which lies outside 0..1 and so can't be mistaken for a
    // value somebody set.
    TEST (EngineParameter, PlainSetLeavesNormalizedValue)
    {
        ReverbEngine engine;
        engine.initParameter (Parameter::diffusion);
        engine.setParameterPlain (Parameter::diffusion, 0.91f);
        EXPECT_EQ (engine.parameters[Parameter::diffusion].plainValue, 0.91f);
        EXPECT_EQ (engine.getParameter (Parameter::diffusion), -1.0f);
    }

    TEST (EngineParameter, IndexesOutsideTheTableChangeNothing)
    {
        auto engine = test::makeEngine();
        // A copy of the complete records, taken before the calls, so the byte comparison at the
        // end also catches a write to a field that no getter reports.
        const auto before = engine->parameters;
        // numParameters is the first index past the table, so this catches a bound that is off by
        // one as well as plainly wrong indexes. The two getters answer 0 for them.
        for (int index : { -1, numParameters, 1000 })
        {
            engine->initParameter (index);
            engine->setParameter (index, 0.3f);
            engine->setParameterPlain (index, 0.3f);
            EXPECT_EQ (engine->getParameter (index), 0.0f);
            EXPECT_EQ (engine->getParameterDefaultValue (index), 0.0f);
        }
        EXPECT_EQ (std::memcmp (&before, &engine->parameters, sizeof (before)), 0);
    }

    TEST (EngineParameter, NonFiniteValuesAreIgnoredAndPlainValuesLimited)
    {
        auto engine = test::makeEngine();
        // The derived gain is watched as well as the stored value: a NaN that reached the gain
        // would stay in the output even if the record itself looked right.
        const float wetGain = engine->wetGain;
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        {
            for (int index = 0; index < numParameters; ++index)
            {
                engine->setParameter (index, bad);
                engine->setParameterPlain (index, bad);
            }
        }
        EXPECT_EQ (engine->wetGain, wetGain);
        EXPECT_EQ (engine->getParameter (Parameter::wetDry), 0.5f);

        // Finite values out of range are limited rather than ignored, and the limit applies before
        // anything is derived: the filter coefficient is the one for 15000 Hz, not for 1.0e9 Hz.
        engine->setParameterPlain (Parameter::highCut, 1.0e9f);
        EXPECT_EQ (engine->parameters[Parameter::highCut].plainValue, 15000.0f);
        EXPECT_EQ (engine->highCutCoefficient, onePoleCoefficient (15000.0f, 48000.0f));
        engine->setParameterPlain (Parameter::feedback, 3.0f);
        EXPECT_EQ (engine->feedbackGains[0], 1.0f);
    }

    // No setter is called here, so these are the values an engine has before the processor touches
    // it. At an even wet/dry mix both gains are sqrt(0.5), which keeps the summed power at 1. The
    // low cut starts at 200 Hz although the table default is 10 Hz, so the defaults have to be
    // applied, as makeEngine does, before the two agree. The first delay target is 0.55 * 44100 *
    // 0.0378 = 916.84 samples.
    TEST (ReverbEngineObject, ConstructionDerivesItsStartingState)
    {
        ReverbEngine engine;
        EXPECT_EQ (engine.sampleRate, 44100.0f);
        EXPECT_NEAR (engine.wetGain, 0.70710677f, 1.0e-7f);
        EXPECT_NEAR (engine.dryGain, 0.70710677f, 1.0e-7f);
        EXPECT_EQ (engine.feedbackGains[0], 0.0001f);
        EXPECT_EQ (engine.feedbackGains[1], 0.0001f);
        EXPECT_EQ (engine.diffusion, 0.91f);
        EXPECT_EQ (engine.routineIndex, 0);
        EXPECT_EQ (engine.reverbModeIndex, 0);
        EXPECT_EQ (engine.shiftModeIndex, 0);
        EXPECT_EQ (engine.colorModeIndex, 0);
        EXPECT_EQ (engine.blockPosition, 0);
        EXPECT_EQ (engine.lowCutFilters[0].a1, FirstOrderCoefficients::makeHighPass (200.0f, 44100.0f).a1);
        EXPECT_EQ (engine.highCutCoefficient, onePoleCoefficient (8000.0f, 44100.0f));
        EXPECT_NEAR (engine.delayTargetSamples[0], 0.55 * 44100.0 * 0.0378, 0.01);
    }

    // The lower end of the range is a gain of 0.0001, not 0, so code that uses these gains can't
    // count on feedback being fully off at the minimum.
    TEST (ReverbEngineObject, FeedbackGainsSpanTheirRange)
    {
        auto engine = test::makeEngine();
        engine->setParameter (Parameter::feedback, 1.0f);
        EXPECT_EQ (engine->feedbackGains[0], 1.0f);
        EXPECT_EQ (engine->feedbackGains[1], 1.0f);
        engine->setParameter (Parameter::feedback, 0.0f);
        EXPECT_EQ (engine->feedbackGains[1], 0.0001f);
    }

    TEST (ReverbEngineObject, DelayTargetsAt48kHz)
    {
        auto engine = test::makeEngine();
        const double expected[6] = { 997.92, 1032.24, 1151.04, 1195.92, 2192.68, 2278.32 };
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR (engine->delayTargetSamples[k], expected[k], 0.01) << k;

        engine->setParameter (Parameter::size, 1.0f);
        EXPECT_NEAR (engine->delayTargetSamples[0], 1814.4, 0.01);
        EXPECT_NEAR (engine->delayTargetSamples[2], 2092.8, 0.01);
    }

    TEST (ReverbEngineObject, RoutineIndexFromTheThreeModes)
    {
        auto engine = test::makeEngine();
        engine->setParameter (Parameter::shiftMode, 0.3f);   // dual
        engine->setParameter (Parameter::colorMode, 1.0f);   // dark
        engine->setParameter (Parameter::reverbMode, 0.3f);  // bigStereo
        // The index is color * 12 + reverb * 3 + shift group. Here 0.3 * 5 = 1.5 selects shift
        // mode 1, 0.3 * 4 = 1.2 selects reverb mode 1 and the color mode is 1, so 12 + 3 + 1 = 16.
        EXPECT_EQ (engine->routineIndex, 16);

        // selectRoutine does the reverse split and sets all three modes on each pass, so no pass
        // depends on the one before. It reaches shift group 2 through shift mode 4.
        for (int routine = 0; routine < numRoutines; ++routine)
        {
            test::selectRoutine (*engine, routine);
            EXPECT_EQ (engine->routineIndex, routine);
        }
    }

    // A low cut of 10 Hz set between two choices of shift mode. Only the second choice decides the
    // expected cutoff: 10 Hz with bypass, 30 Hz with single.
    struct LowCutCase
    {
        // Becomes part of the test's name, so it has to be unique among the cases and hold only
        // letters, digits and underscores, as GoogleTest demands.
        const char* order;
        bool bypassFirst;
        bool bypassAfter;
        float expectedHz;
    };

    class LowCutFloor : public ::testing::TestWithParam<LowCutCase>
    {
    };

    // The floor follows the shift mode whatever order the two arrive in, as in a state restore.
    TEST_P (LowCutFloor, FloorFollowsTheShiftMode)
    {
        const auto& c = GetParam();
        auto engine = test::makeEngine();
        const float single = test::modeValue (0, 5), bypass = test::modeValue (4, 5);
        engine->setParameter (Parameter::shiftMode, c.bypassFirst ? bypass : single);
        // Normalized 0 is 10 Hz, below the 30 Hz floor of the single mode, so the filter shows
        // whether the floor was applied. The mode change that follows has to derive the filter
        // again from the stored 10 Hz; keeping the raised 30 Hz would break the case that ends in
        // bypass.
        engine->setParameter (Parameter::lowCut, 0.0f);
        engine->setParameter (Parameter::shiftMode, c.bypassAfter ? bypass : single);
        EXPECT_EQ (engine->lowCutFilters[0].a1, FirstOrderCoefficients::makeHighPass (c.expectedHz, 48000.0f).a1);
        EXPECT_EQ (engine->lowCutFilters[1].a1, engine->lowCutFilters[0].a1);
    }

    INSTANTIATE_TEST_SUITE_P (ReverbEngineObject, LowCutFloor,
                              ::testing::Values (LowCutCase { "single", false, false, 30.0f },
                                                 LowCutCase { "bypassThenLowCut", true, true, 10.0f },
                                                 LowCutCase { "lowCutThenBypass", false, true, 10.0f },
                                                 LowCutCase { "bypassThenSingle", true, false, 30.0f }),
                              [] (const auto& info) { return std::string (info.param.order); });

    // 200 Hz lies above both floors, so a change from single to bypass must leave the filter's
    // cutoff as it was.
    TEST (ReverbEngineObject, LowCutAboveTheFloorIsKept)
    {
        auto engine = test::makeEngine();
        engine->setParameterPlain (Parameter::lowCut, 200.0f);
        engine->setParameter (Parameter::shiftMode, test::modeValue (4, 5));
        EXPECT_EQ (engine->lowCutFilters[0].a1, FirstOrderCoefficients::makeHighPass (200.0f, 48000.0f).a1);
    }

    TEST (ReverbEngineObject, SampleRateChangesClearOnlyWhenTheRateDiffers)
    {
        auto engine = test::makeEngine();
        // Fully wet, so the output measured below is the reverb's tail.
        engine->setParameter (Parameter::wetDry, 1.0f);
        // Settling comes before the noise: with gains still gliding up from 0, the burst would
        // leave a weaker tail to measure.
        test::settle (*engine);
        test::run (*engine, test::mono (test::noise (4800, 7u)));

        // Setting the rate already in use must not cut the tail, so silence fed in afterwards
        // still gives an audible output.
        engine->setSampleRate (48000);
        const auto kept = test::run (*engine, test::silence (4800));
        EXPECT_GT (test::rms (kept.left), 1.0e-3);

        // Rates that are zero, negative or too high leave the old rate in force, rather than being
        // limited to the nearest valid one.
        for (int ignored : { 0, -44100, 192001, 1 << 30 })
        {
            engine->setSampleRate (ignored);
            EXPECT_EQ (engine->sampleRate, 48000.0f) << ignored;
        }

        // A real change derives delay targets and filters again from the current plain values, so
        // settings survive it, while the audio held in the engine is dropped.
        engine->setSampleRate (44100);
        EXPECT_EQ (engine->sampleRate, 44100.0f);
        EXPECT_NEAR (engine->delayTargetSamples[0], 0.55 * 44100.0 * 0.0378, 0.01);
        EXPECT_EQ (engine->highCutCoefficient,
                   onePoleCoefficient (engine->parameters[Parameter::highCut].plainValue, 44100.0f));
        const auto cleared = test::run (*engine, test::silence (4800));
        EXPECT_LT (test::peak (cleared.left), 1.0e-9);
    }

    // Blocks after a clear fall on a new engine's grid with its offsets, wherever the last run stopped, while the
    // delay lengths go on from where they were instead of jumping back to 0.
    TEST (ReverbEngineObject, ClearRestartsTheBlockGridAndKeepsDelayLengths)
    {
        auto engine = test::makeEngine();
        const auto fresh = test::makeEngine();
        test::selectRoutine (*engine, 6);
        test::run (*engine, test::mono (test::noise (4821, 3u))); // 301 whole blocks and 5 samples
        // These assertions make sure the run has moved the state away from a new engine's. Without
        // them the checks after clear() could pass even if it did nothing.
        ASSERT_NE (engine->blockPosition, 0);
        ASSERT_NE (engine->denormalOffsets[0].value, fresh->denormalOffsets[0].value);
        // Read after the run, when the length has glided up from 0, so a clear that reset it would
        // be noticed.
        const float length = engine->smoothedDelayLengths[0].value;
        ASSERT_GT (length, 0.0f);
        engine->clear();
        EXPECT_EQ (engine->blockPosition, 0);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ (engine->denormalOffsets[k].value, fresh->denormalOffsets[k].value) << k;
        EXPECT_EQ (engine->smoothedDelayLengths[0].value, length);
    }

    // Every modulator, the coin flips and the shifters' jitter, gathered from all chains and shifters.
    struct RandomSources
    {
        std::uint32_t coinFlips;
        // One entry per pitch shifter. The vectors here are filled in a fixed order, so two
        // engines can be compared entry by entry.
        std::vector<std::uint32_t> jitterStates;
        std::vector<float> jitters, lfoValues, lfoIncrements;
        std::vector<int> lfoCounters;

        // Copies the values out, so a snapshot taken before clear() doesn't change with the
        // engine.
        explicit RandomSources (const ReverbEngine& engine) : coinFlips (engine.coinFlipGenerator.state)
        {
            for (const auto& shifter : engine.pitchShifters)
            {
                jitterStates.push_back (shifter.randomState);
                for (const auto& grain : shifter.grains)
                    jitters.push_back (grain.jitter);
            }
            for (const auto& chain : engine.shortChains)
                addModulators (chain);
            for (const auto& chain : engine.longChains)
                addModulators (chain);
        }

        void addModulators (const AllpassChain& chain)
        {
            for (int j = 0; j < chain.numStages; ++j)
            {
                // Modulators are stored in groups of four: stage 6, for example, uses group 1,
                // lane 2. Going by numStages leaves out lanes that belong to no stage.
                const auto& lfos = chain.lfos[(size_t) j / 4];
                lfoValues.push_back (lfos.value[j % 4]);
                lfoIncrements.push_back (lfos.increment[j % 4]);
                lfoCounters.push_back (lfos.counter[j % 4]);
            }
        }
    };

    // Past the first coin flip (at 48 kHz after about 7 s) and with both shifters drawing jitters, a clear brings
    // every random source back to where a new engine with the same settings has it.
    TEST (ReverbEngineObject, ClearRestartsEveryRandomSourceAsANewEngineHasIt)
    {
        const int monoDualBright = 1;
        auto used = test::makeEngine();
        test::selectRoutine (*used, monoDualBright);
        // 0.8 is a shift of -12 + 0.8 * 24 = 7.2 semitones.
        used->setParameter (Parameter::shift, 0.8f);
        test::run (*used, test::mono (test::noise (8 * test::testSampleRate, 5u)));

        // The reference gets the same seed from makeEngine and the same settings, but no audio. A
        // clear therefore has to return to the seed that was set and to modulators that fit the
        // current settings.
        auto fresh = test::makeEngine();
        test::selectRoutine (*fresh, monoDualBright);
        fresh->setParameter (Parameter::shift, 0.8f);
        const RandomSources expected (*fresh);

        const RandomSources before (*used);
        // Each kind of source must have advanced during the eight seconds, or the equalities below
        // would prove nothing.
        ASSERT_NE (before.coinFlips, expected.coinFlips);
        ASSERT_NE (before.jitterStates, expected.jitterStates);
        ASSERT_NE (before.lfoCounters, expected.lfoCounters);

        used->clear();
        const RandomSources after (*used);
        EXPECT_EQ (after.coinFlips, expected.coinFlips);
        EXPECT_EQ (after.jitterStates, expected.jitterStates);
        EXPECT_EQ (after.jitters, expected.jitters);
        EXPECT_EQ (after.lfoValues, expected.lfoValues);
        EXPECT_EQ (after.lfoIncrements, expected.lfoIncrements);
        EXPECT_EQ (after.lfoCounters, expected.lfoCounters);
    }
} // namespace
} // namespace corvane
