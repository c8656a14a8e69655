#include "engine/ReverbEngine.h"

#include "tests/engine/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane
{
namespace
{
    using test::StereoSignal;

    constexpr std::size_t oneSecond = test::testSampleRate;
    // The limiter holds the wet signal at 8 (about +18 dBFS); a fully wet mix still lets 4e-8 of the dry input
    // through, which the margin covers for inputs within +-1.
    constexpr double outputBound = 8.0 + 1.0e-6;
    constexpr double minus80dB = 1.0e-4;

    // Puts the routine index itself into the test name, so a failure in routine17 can be traced to
    // its modes. GoogleTest requires names that are unique and made of letters, digits or
    // underscores.
    std::string routineName (const ::testing::TestParamInfo<int>& info)
    {
        return "routine" + std::to_string (info.param);
    }

    // --- pitch in the tail -------------------------------------------------------------------------------

    struct TailSpectrum
    {
        // Averaged magnitudes at one shift above and below 440 Hz, close to 880 and 220 Hz.
        double octaveUp, octaveDown;
    };

    // A 440 Hz burst with shift +12 and feedback 0.7, measured in the second after the burst. Each trip around
    // the loop moves the fed-back signal by the shift (a ratio of exp (0.05776 * 12), just below 2), so the
    // shifted tones stand far above the diffuse floor of the tail, about 1e-3 here.
    TailSpectrum tailSpectrum (int reverbMode, int shiftMode)
    {
        auto engine = test::makeEngine();
        engine->setParameter (Parameter::reverbMode, test::modeValue (reverbMode, 4));
        engine->setParameter (Parameter::shiftMode, test::modeValue (shiftMode, 5));
        engine->setParameter (Parameter::feedback, 0.7f);
        engine->setParameter (Parameter::shift, 1.0f);
        engine->setParameter (Parameter::wetDry, 1.0f);
        // Settling comes before the tone, so the whole burst meets the final shift and feedback.
        test::settle (*engine);

        StereoSignal input (2 * oneSecond);
        const auto tone = test::sine ((int) (oneSecond / 2), 440.0, test::testSampleRate);
        std::copy (tone.begin(), tone.end(), input.left.begin());
        std::copy (tone.begin(), tone.end(), input.right.begin());
        const auto out = test::run (*engine, input);
        // The tone fills the first half second of the input, and the slice runs from there to one
        // and a half seconds, so only the tail is measured and not the burst.
        const test::AveragedSpectrum tail (test::slice (out.left, oneSecond / 2, oneSecond), 16384, test::testSampleRate);
        const double ratio = std::exp (0.05776 * 12.0);
        return { tail.magnitudeAt (440.0 * ratio), tail.magnitudeAt (440.0 / ratio) };
    }

    // Both limits lie above the diffuse floor of about 1e-3. The gap between them is deliberate
    // ground for failure: a level of 3e-3 is neither present nor absent and fails either check.
    constexpr double present = 4.0e-3, absent = 2.5e-3;

    class ShiftInTheTail : public ::testing::TestWithParam<int>
    {
    };

    TEST_P (ShiftInTheTail, SingleGoesUpDualBothWaysBypassNeither)
    {
        // The three shift modes are measured in the same reverb mode, with the shift at +12 each
        // time. Only dual is expected to add the tone an octave below.
        const int reverbMode = GetParam();
        const auto single = tailSpectrum (reverbMode, (int) ShiftMode::single);
        const auto dual = tailSpectrum (reverbMode, (int) ShiftMode::dual);
        const auto bypass = tailSpectrum (reverbMode, (int) ShiftMode::bypass);

        EXPECT_GT (single.octaveUp, present);
        EXPECT_LT (single.octaveDown, absent);
        EXPECT_GT (dual.octaveUp, present);
        EXPECT_GT (dual.octaveDown, present);
        EXPECT_LT (bypass.octaveUp, absent);
        EXPECT_LT (bypass.octaveDown, absent);
    }

    INSTANTIATE_TEST_SUITE_P (ReverbNetwork, ShiftInTheTail, ::testing::Range (0, 4));

    // --- mode changes --------------------------------------------------------------------------------------

    struct ModeChange
    {
        // Becomes the test name, so it has to be unique and free of spaces.
        const char* name;
        int parameter;
        // The normalised 0 to 1 value that setParameter takes; modeValue turns a mode index and
        // the number of modes into it.
        float value;
        // True demands an RMS above 1e-3 after the change, false a peak below 1e-9. The second
        // limit is not zero because denormal offsets of about 1e-15 may remain.
        bool keepsTail;
    };

    class TailAcrossModeChange : public ::testing::TestWithParam<ModeChange>
    {
    };

    TEST_P (TailAcrossModeChange, OnlyReverbModeClears)
    {
        const auto& c = GetParam();
        auto engine = test::makeEngine();
        engine->setParameter (Parameter::wetDry, 1.0f);
        engine->setParameter (Parameter::feedback, 0.7f);
        test::settle (*engine);
        StereoSignal burst (oneSecond / 2);
        burst.left = burst.right = test::noise ((int) burst.size(), 5u);
        test::run (*engine, burst);

        // The change comes after the burst, while the tail is still ringing. The input is silent
        // from here on, so what comes out is either the old tail or nothing.
        engine->setParameter (c.parameter, c.value);
        const auto after = test::run (*engine, test::silence (oneSecond / 4));
        if (c.keepsTail)
            EXPECT_GT (test::rms (after.left), 1.0e-3);
        else
            EXPECT_LT (test::peak (after.left), 1.0e-9);
    }

    // sameReverbMode writes the mode that is already in use: setting the parameter must not clear
    // the tail unless the mode really changes.
    INSTANTIATE_TEST_SUITE_P (
        ReverbNetwork, TailAcrossModeChange,
        ::testing::Values (ModeChange { "shiftDual", Parameter::shiftMode, test::modeValue (1, 5), true },
                           ModeChange { "shiftBypass", Parameter::shiftMode, test::modeValue (4, 5), true },
                           ModeChange { "colorDark", Parameter::colorMode, 1.0f, true },
                           ModeChange { "sameReverbMode", Parameter::reverbMode, 0.0f, true },
                           ModeChange { "reverbBigStereo", Parameter::reverbMode, test::modeValue (1, 4), false },
                           ModeChange { "reverbSmallStereo", Parameter::reverbMode, 1.0f, false }),
        [] (const auto& info) { return std::string (info.param.name); });

    // --- stereo impulse response ---------------------------------------------------------------------------

    class StereoImpulse : public ::testing::TestWithParam<int>
    {
    };

    struct Arrivals
    {
        // Sample indices, counted from the impulse at 0.
        long left, right;
    };

    // Where the first wet samples of an impulse on the left input at index 0 fall: each run adds one
    // block, each delay line the whole part of its length, and the left side reaches the right one only
    // through the cross-coupled feedback of the next run.
    Arrivals expectedArrivals (const ReverbEngine& engine, ReverbMode reverb, bool bypass)
    {
        // The cast drops the fraction, so a length of 700.6 counts as 700. This reads the smoothed
        // length and not the target, so it is only useful once the engine has settled.
        const auto whole = [&engine] (int n) { return (long) engine.smoothedDelayLengths[n].value; };
        switch (reverb)
        {
            case ReverbMode::bigStereo:
                return { blockSize, 2 * blockSize + whole (2) };
            case ReverbMode::mediumStereo:
                return { blockSize + whole (0), 2 * blockSize + whole (0) + (bypass ? whole (2) : 0) + whole (1) };
            default:
                return { blockSize + whole (0), 2 * blockSize + whole (0) + whole (1) };
        }
    }

    // Before the signal arrives, each output carries nothing but the denormal offsets (about 1e-15).
    TEST_P (StereoImpulse, LeftImpulseArrivesThroughTheModesNetwork)
    {
        const int routine = GetParam();
        auto engine = test::makeEngine();
        test::selectRoutine (*engine, routine);
        engine->setParameter (Parameter::wetDry, 1.0f);
        engine->setParameter (Parameter::feedback, 0.5f);
        test::settle (*engine, 3);   // the delay lengths settle from 0 to within a small fraction of a sample

        // Splits the routine index into its modes, without the colour, which does not alter the
        // timing: 17 % 12 = 5 and 5 / 3 = 1 is big stereo, and 17 % 3 = 2 is bypass. The lengths
        // are read before the impulse runs.
        const auto expected = expectedArrivals (*engine, (ReverbMode) ((routine % 12) / 3), routine % 3 == 2);
        StereoSignal impulse (oneSecond / 4);
        impulse.left[0] = 1.0f;
        const auto out = test::run (*engine, impulse);

        // The left threshold clears the dry leak of the impulse itself: cos (pi / 2) in floats is -4.4e-8.
        EXPECT_EQ (test::firstAbove (out.left, 1.0e-6), expected.left);
        // The right input is silent, so there is no dry leak to clear. The threshold can therefore
        // be low enough to catch a faint first arrival and still stand far above the denormal
        // offsets.
        EXPECT_EQ (test::firstAbove (out.right, 1.0e-9), expected.right);
    }

    // Leaves out the mono routines, 0 to 2 and 12 to 14, and the dual ones, where index % 3 is 1.
    // expectedArrivals has no case of its own for either.
    INSTANTIATE_TEST_SUITE_P (ReverbNetwork, StereoImpulse, ::testing::Values (3, 5, 6, 8, 9, 11, 15, 17, 18, 20, 21, 23),
                              routineName);

    class EveryStereoRoutine : public ::testing::TestWithParam<int>
    {
    };

    // Both inputs carry the same noise, so any difference between the outputs is made by the
    // reverb. The mix has to be fully wet, since a dry share would be equal on both sides and
    // raise the correlation. The absolute value also rejects a right side that is merely the left
    // one inverted.
    TEST_P (EveryStereoRoutine, MonoInputGivesDecorrelatedWetChannels)
    {
        auto engine = test::makeEngine();
        test::selectRoutine (*engine, GetParam());
        engine->setParameter (Parameter::wetDry, 1.0f);
        engine->setParameter (Parameter::feedback, 0.5f);
        test::settle (*engine);
        // Only the second half of this second is compared, after the reverb has had time to build
        // up.
        const auto out = test::run (*engine, test::mono (test::noise ((int) oneSecond, 21u)));
        const auto left = test::slice (out.left, oneSecond / 2, oneSecond / 2);
        const auto right = test::slice (out.right, oneSecond / 2, oneSecond / 2);
        EXPECT_LT (std::fabs (test::correlation (left, right)), 0.7);
    }

    INSTANTIATE_TEST_SUITE_P (ReverbNetwork, EveryStereoRoutine, ::testing::Range (0, numRoutines), routineName);

    // --- stability -----------------------------------------------------------------------------------------

    struct Corner
    {
        const char* name;
        // Normalised parameter values. A shift of 0.5 is the middle of the range, no shift, with
        // down below it and up above.
        float lowCut, highCut, size, diffusion, modRate, modDepth, shift;
    };

    // The Stability instantiation picks these by index from a fixed range of 0 to 3, so a fifth
    // corner would not run until that range grows too.
    constexpr Corner corners[] = {
        { "wideOpenUp", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { "narrowDown", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "smallDenseUnshifted", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
        { "bigPlainUnshifted", 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f },
    };

    class Stability : public ::testing::TestWithParam<std::tuple<int, int>>
    {
    };

    // The decay check keeps the default diffusion and modulation: strong, fast modulation of the long stage
    // delays alone (outside the feedback loop) stretches the tail at size 1 beyond 60 s to -80 dB.
    std::unique_ptr<ReverbEngine> makeCornerEngine (int routine, const Corner& corner, float feedback, bool defaultDiffusionAndModulation)
    {
        auto engine = test::makeEngine();
        test::selectRoutine (*engine, routine);
        engine->setParameter (Parameter::wetDry, 1.0f);
        engine->setParameter (Parameter::feedback, feedback);
        engine->setParameter (Parameter::lowCut, corner.lowCut);
        engine->setParameter (Parameter::highCut, corner.highCut);
        engine->setParameter (Parameter::size, corner.size);
        // When the flag is set, these three values of the corner are ignored and the engine keeps
        // its defaults.
        if (! defaultDiffusionAndModulation)
        {
            engine->setParameter (Parameter::diffusion, corner.diffusion);
            engine->setParameter (Parameter::modRate, corner.modRate);
            engine->setParameter (Parameter::modDepth, corner.modDepth);
        }
        engine->setParameter (Parameter::shift, corner.shift);
        // While the chains glide to a new size their delays sweep, which adds energy; the burst comes after.
        test::settle (*engine, 2);
        return engine;
    }

    struct RunSummary
    {
        // Once false it stays false, so one bad sample in any second decides the result.
        bool finite = true;
        double peak = 0.0;
        // Overwritten by each record call, so at the end it holds the level of the final second,
        // from the louder channel.
        double lastSecondRms = 0.0;
    };

    // A noise burst within +-1, then 60 s of silence, a second at a time.
    RunSummary burstThenSilence (ReverbEngine& engine)
    {
        RunSummary summary;
        const auto record = [&summary] (const StereoSignal& out)
        {
            summary.finite = summary.finite && test::allFinite (out.left) && test::allFinite (out.right);
            // std::max passes over a NaN that follows a number, so the peak alone could look
            // normal; the finite flag has to be checked with it.
            summary.peak = std::max ({ summary.peak, test::peak (out.left), test::peak (out.right) });
            summary.lastSecondRms = std::max (test::rms (out.left), test::rms (out.right));
        };
        StereoSignal burst (oneSecond);
        burst.left = test::noise ((int) oneSecond, 31u);
        burst.right = test::noise ((int) oneSecond, 32u);
        record (test::run (engine, burst));
        const auto quiet = test::silence (oneSecond);
        // The engine carries its state from one call to the next, so these runs form one unbroken
        // minute without holding its output in memory.
        for (int second = 0; second < 60; ++second)
            record (test::run (engine, quiet));
        return summary;
    }

    TEST_P (Stability, FullFeedbackStaysFiniteAndBounded)
    {
        const auto [routine, cornerIndex] = GetParam();
        auto engine = makeCornerEngine (routine, corners[cornerIndex], 1.0f, false);
        const auto summary = burstThenSilence (*engine);
        EXPECT_TRUE (summary.finite);
        EXPECT_LT (summary.peak, outputBound);
    }

    // Judges the last of the 60 silent seconds alone, so a tail may rise or fade slowly earlier on
    // as long as it is below 1e-4 by then.
    TEST_P (Stability, HalfFeedbackDecaysBelowMinus80dB)
    {
        const auto [routine, cornerIndex] = GetParam();
        auto engine = makeCornerEngine (routine, corners[cornerIndex], 0.5f, true);
        const auto summary = burstThenSilence (*engine);
        EXPECT_TRUE (summary.finite);
        EXPECT_LT (summary.lastSecondRms, minus80dB);
    }

    // Runs each routine with each corner, under names such as routine5_narrowDown.
    INSTANTIATE_TEST_SUITE_P (ReverbNetwork, Stability,
                              ::testing::Combine (::testing::Range (0, numRoutines), ::testing::Range (0, 4)),
                              [] (const auto& info)
                              {
                                  return "routine" + std::to_string (std::get<0> (info.param)) + "_"
                                         + corners[std::get<1> (info.param)].name;
                              });
    class EveryRate : public ::testing::TestWithParam<std::tuple<int, int>>
    {
    };

    // The lines are sized for the highest rate; the lowest rates shorten every delay below its block-based
    // limits. Either way, full feedback at full size stays finite and bounded.
    TEST_P (EveryRate, FullFeedbackAtFullSizeStaysBounded)
    {
        const auto [rate, routine] = GetParam();
        auto engine = test::makeEngine (test::testSeed, rate);
        test::selectRoutine (*engine, routine);
        engine->setParameter (Parameter::wetDry, 1.0f);
        engine->setParameter (Parameter::feedback, 1.0f);
        engine->setParameter (Parameter::size, 1.0f);
        engine->setParameter (Parameter::modDepth, 1.0f);
        StereoSignal input ((std::size_t) rate * 3);
        const auto burst = test::noise (rate / 2, 41u);
        std::copy (burst.begin(), burst.end(), input.left.begin());
        const auto out = test::run (*engine, input, { 333 });
        EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
        EXPECT_LT (std::max (test::peak (out.left), test::peak (out.right)), outputBound);
        EXPECT_GT (test::rms (out.right, (std::size_t) rate), 1.0e-4);
    }

    // Each rate meets each routine, with names such as 8000Hz_routine3.
    INSTANTIATE_TEST_SUITE_P (ReverbNetwork, EveryRate,
                              ::testing::Combine (::testing::Values (8000, 22050, 96000, 192000),
                                                  ::testing::Range (0, numRoutines)),
                              [] (const auto& info)
                              {
                                  return std::to_string (std::get<0> (info.param)) + "Hz_routine"
                                         + std::to_string (std::get<1> (info.param));
                              });
} // namespace
} // namespace corvane
