/*
 * Checks the processor from the host's side: its parameter list, texts, channel layouts, tail, and
 * the sound of whole runs. The plain tests use the processor that the fixture owns and read change
 * messages through takeChangeMessages(), which also resets the count. The audio tests go through
 * prepare() first, which sets layout, rate and block size, and then look at the output buffers
 * sample by sample. Their noise comes from a fixed seed, so the checks can ask for exact equality.
 */
#include "tests/processor/ProcessorFixture.h"

#include "engine/EngineParameter.h"
#include "tests/support/Routines.h"

#include <cmath>
#include <limits>

namespace
{
    // Position i here and in defaultValues is parameter index i, so both tables must keep the same
    // order and length.
    const char* const parameterIds[] = { "wetDry",   "shift",   "feedback", "diffusion",  "size",      "lowCut",
                                         "highCut",  "modRate", "modDepth", "reverbMode", "shiftMode", "colorMode" };

    // Values on the host's scale from 0 to 1. Two are written as a share of a wider range: 8000
    // between 100 and 15000 gives 7900 / 14900, about 0.530, and 0.91 / 0.99 gives about 0.919.
    const float defaultValues[] = { 0.5f, 1.0f, 0.0f, 0.91f / 0.99f, 0.5f, 0.0f,
                                    (8000.0f - 100.0f) / (15000.0f - 100.0f), 0.1f, 0.3f, 0.0f, 0.0f, 0.0f };
} // namespace

TEST_F (ProcessorTest, StartsWithTheEngineDefaultsUnderStableIds)
{
    ASSERT_EQ (processor.getNumParameters(), 12);
    ASSERT_EQ (processor.getParameters().size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (parameterIds[i]);
        // The ID is only reachable through the hosted parameter type, hence the cast; the
        // assertion after it stops the test before a null pointer is used.
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (processor.getParameters()[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), parameterIds[i]);
        EXPECT_EQ (parameter->getName (64), parameterIds[i]);
        EXPECT_EQ (processor.getParameterName (i), parameterIds[i]);
        EXPECT_NEAR (processor.getParameter (i), defaultValues[i], 1.0e-6f);
        EXPECT_NEAR (parameter->getDefaultValue(), defaultValues[i], 1.0e-6f);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isDiscrete());
    }
    EXPECT_EQ (processor.getParameterText (0), "0.50");
}

TEST_F (ProcessorTest, OutOfRangeIndexesAreHarmless)
{
    // 12 is the first index past the end and -1 the last one before the start, so both edges are
    // covered.
    for (int index : { -1, 12, 1000 })
    {
        EXPECT_EQ (processor.getParameterName (index), juce::String());
        EXPECT_EQ (processor.getParameter (index), 0.0f);
        processor.setParameter (index, 0.7f);
    }
    EXPECT_EQ (takeChangeMessages(), 0);
    EXPECT_EQ (processor.getInputChannelName (0), "1");
    EXPECT_EQ (processor.getOutputChannelName (1), "2");
}

TEST_F (ProcessorTest, OnlyARealChangeSendsAChangeMessage)
{
    takeChangeMessages();
    // Writes back the value the parameter already has, which must stay silent; the 0.25 below
    // differs from the default 0 and must send exactly one message.
    processor.setParameter (2, processor.getParameter (2));
    EXPECT_EQ (takeChangeMessages(), 0);

    processor.setParameter (2, 0.25f);
    EXPECT_EQ (takeChangeMessages(), 1);
    EXPECT_EQ (processor.getParameter (2), 0.25f);
}

TEST_F (ProcessorTest, ValuesOutsideTheRangeAreLimitedAndNonFiniteOnesIgnored)
{
    struct Case
    {
        float sent;
        float expected;
    };
    // The order matters: 0.3 is stored just before the NaN and the infinity, so both must leave
    // 0.3 standing. Infinity is ignored, not limited to 1 as the finite 1.5 is.
    const Case cases[] = { { 1.5f, 1.0f }, { -0.5f, 0.0f }, { 0.3f, 0.3f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.3f },
                           { std::numeric_limits<float>::infinity(), 0.3f } };

    for (const auto& c : cases)
    {
        processor.setParameter (4, c.sent);
        EXPECT_EQ (processor.getParameter (4), c.expected) << "sent " << c.sent;
    }
}

TEST_F (ProcessorTest, ParameterTextsForAnyValueAndTypedNumbers)
{
    auto* parameter = processor.getParameters()[3];
    EXPECT_EQ (parameter->getText (0.25f, 16), "0.25");
    EXPECT_EQ (parameter->getText (0.0f, 16), "0.00");
    EXPECT_EQ (parameter->getText (1.0f, 16), "1.00");
    // The second argument is the longest text allowed, so "0.50" is cut to three characters.
    EXPECT_EQ (parameter->getText (0.5f, 3), "0.5");

    EXPECT_FLOAT_EQ (parameter->getValueForText ("0.25"), 0.25f);
    EXPECT_FLOAT_EQ (parameter->getValueForText (" 0.75 "), 0.75f);
    EXPECT_FLOAT_EQ (parameter->getValueForText ("7"), 1.0f);
    // Text without a number gives the parameter's current value, so a typing mistake in a host
    // changes nothing. A number out of range is still a number: "7" above is limited to 1.
    EXPECT_FLOAT_EQ (parameter->getValueForText ("loud"), processor.getParameter (3));
    EXPECT_FLOAT_EQ (parameter->getValueForText (""), processor.getParameter (3));
}

TEST_F (ProcessorTest, SupportsMonoOrStereoInWithStereoOut)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = { { Set::mono(), Set::stereo(), true },
                           { Set::stereo(), Set::stereo(), true },
                           { Set::mono(), Set::mono(), false },
                           { Set::stereo(), Set::mono(), false },
                           { Set::create5point1(), Set::stereo(), false } };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorTest, ReportsAnEndlessTailAndNoMidi)
{
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
}

class ProcessorAudioTest : public ProcessorTest
{
protected:
    void prepare (int numInputs) { prepare (processor, numInputs); }

    // Static and with a target, so that a test can prepare processors of its own besides the
    // fixture's. The layout is set before the prepare, and the rate is stored separately because
    // prepareToPlay() alone does not change what getSampleRate() returns. A failed assertion
    // leaves only this helper, not the test that called it.
    static void prepare (QuilloryCorvane& target, int numInputs)
    {
        auto layout = target.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);
        ASSERT_TRUE (target.setBusesLayout (layout));
        target.setRateAndBufferSizeDetails (48000.0, 512);
        target.prepareToPlay (48000.0, 512);
    }

    static juce::AudioBuffer<float> noise (int numSamples, bool silenceRight)
    {
        // The same seed at each call gives the same noise. The left channel is filled first, so
        // its samples do not depend on silenceRight.
        juce::Random random (42);
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, silenceRight && channel == 1 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);
        return buffer;
    }
};

// A single input channel feeds both engine inputs, so a run sounds exactly as one with that signal on both inputs
// of a stereo layout, in every reverb mode and for seconds: the mono network's two long chains only part its
// outputs after about 6000 samples. The chains' modulation is off, since it takes coin flips seeded with the time.
TEST_F (ProcessorAudioTest, MonoInputSoundsAsTheSameSignalOnBothInputs)
{
    constexpr int numSamples = 3 * 48000;
    for (int reverbMode = 0; reverbMode < 4; ++reverbMode)
    {
        // New processors for each mode, so no tail from the previous mode reaches this comparison.
        QuilloryCorvane mono, stereo;
        prepare (mono, 1);
        prepare (stereo, 2);
        for (auto* p : { &mono, &stereo })
        {
            // Aims at the middle of the mode's quarter of the range: 0.125, 0.375, 0.625 and
            // 0.875. A value on a boundary such as 0.25 could fall to either neighbour by
            // rounding.
            p->setParameter (corvane::Parameter::reverbMode, ((float) reverbMode + 0.5f) / 4.0f);
            p->setParameter (corvane::Parameter::modDepth, 0.0f);
        }

        auto monoRun = noise (numSamples, true); // the host leaves the channel without an input silent
        auto stereoRun = monoRun;
        // Done before either run, as processBlock() overwrites its buffer: the stereo run gets the
        // left noise on both channels, the mono run keeps a silent right one.
        stereoRun.copyFrom (1, 0, stereoRun, 0, 0, numSamples);
        juce::MidiBuffer midi;
        mono.processBlock (monoRun, midi);
        stereo.processBlock (stereoRun, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (monoRun.getSample (channel, i), stereoRun.getSample (channel, i))
                    << "reverb mode " << reverbMode << ", channel " << channel << ", sample " << i;
    }
}

TEST_F (ProcessorAudioTest, BypassPassesTheInputAndFreezesTheEngine)
{
    prepare (1);
    // With the right input silent, the left signal on the right output can only come from bypass
    // spreading the mono input to both sides.
    const auto input = noise (1024, true);
    auto buffer = input;
    process (buffer, true);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (0, i));
    }
}

TEST_F (ProcessorAudioTest, FullyDryMixReturnsTheInput)
{
    prepare (2);
    // The comparison starts at sample 0, so the mix must be fully dry at once; a glide from the
    // default 0.5 would fail here.
    processor.setParameter (0, 0.0f);
    const auto input = noise (2048, false);
    auto buffer = input;
    process (buffer);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));
}

TEST_F (ProcessorAudioTest, AnEmptyBlockIsHarmless)
{
    prepare (2);
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    // An ordinary block follows, so that a NaN or infinity left behind by the empty one would show
    // in its output.
    auto buffer = noise (256, false);
    process (buffer);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
}

// The network's delays are set in milliseconds, so its first echo comes at the same time at every rate the engine
// plays. The rate reaches the engine when the host prepares: a rate that a host sets without preparing is not
// played, at least until the next prepare, since the delay lines are sized at that moment.
TEST_F (ProcessorAudioTest, TheRateTakesEffectWhenTheHostPrepares)
{
    prepare (2);
    routines::Routine { 0, 4, 0 }.select (processor); // mono, no pitch shifter
    using corvane::Parameter;
    // Fully wet, so that the impulse itself is not found at index 0; feedback, diffusion and
    // modulation are off and the size is smallest, to leave a plain first echo.
    for (const auto& [index, value] : { std::pair { Parameter::wetDry, 1.0f }, { Parameter::diffusion, 0.0f },
                                       { Parameter::feedback, 0.0f }, { Parameter::modDepth, 0.0f },
                                       { Parameter::size, 0.0f } })
        processor.setParameter (index, value);

    // After two seconds of silence, in which the delay lengths glide to the rate's own, an impulse; the index of
    // the first output sample above -60 dB.
    const auto firstEcho = [this] {
        // Follows the rate stored in the processor, so after the change to 96 kHz the silence is
        // 192000 samples. An engine still running at 48 kHz then gets four seconds, which is more
        // than the glide needs.
        const auto rate = processor.getSampleRate();
        juce::AudioBuffer<float> silence (2, (int) (2.0 * rate));
        silence.clear();
        process (silence);
        juce::AudioBuffer<float> impulse (2, (int) rate);
        impulse.clear();
        for (int channel = 0; channel < 2; ++channel)
            impulse.setSample (channel, 0, 1.0f);
        process (impulse);
        for (int i = 0; i < impulse.getNumSamples(); ++i)
            if (std::abs (impulse.getSample (0, i)) > 1.0e-3f)
                return i;
        // No echo at all; the assertion on the first measurement rejects it, and it cannot equal
        // that measurement later.
        return -1;
    };

    const auto at48kHz = firstEcho();
    // 768 samples are 16 ms. If the later prepare had no effect, the echo would keep its sample
    // index and come in half the time at 96 kHz, more than 8 ms off and so outside the 5 ms
    // tolerance below.
    ASSERT_GT (at48kHz, 16 * 48) << "the echo must come late enough to show the rate";

    // Only stores the new rate; the echo must keep its sample index until prepareToPlay() runs.
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    EXPECT_EQ (firstEcho(), at48kHz) << "a rate set without a prepare plays";

    processor.prepareToPlay (96000.0, 512);
    // Each of the 24 allpass stages in series reads 16 samples short of its delay, which is 4 ms less at 96 kHz.
    EXPECT_NEAR (firstEcho() / 96000.0, at48kHz / 48000.0, 0.005);
}
