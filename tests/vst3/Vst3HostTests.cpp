// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a real host would.

#include "tests/support/HostileDocuments.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace
{
    // Creates the plug-in afresh for each test, then checks its description, parameters, audio and
    // saved state from the outside. SetUp scans the bundle and leaves one description and one
    // instance in the fixture, which the helpers share. Tests that process audio call prepare
    // first, set parameters by normalised value, then run blocks in place. The parameter table
    // drives both the default check and the state round trip, so a new row is covered by both.
    struct ExpectedParameter
    {
        // Matched by findParameter against the name the host sees.
        const char* id;
        // Normalised to 0..1, not in the parameter's own unit: 8000 in a range of 100 to 15000
        // becomes 7900 / 14900, about 0.530.
        float defaultValue;
    };

    const ExpectedParameter expectedParameters[] = {
        { "wetDry", 0.5f },      { "shift", 1.0f },
        { "feedback", 0.0f },    { "diffusion", 0.91f / 0.99f },
        { "size", 0.5f },        { "lowCut", 0.0f },
        { "highCut", (8000.0f - 100.0f) / (15000.0f - 100.0f) },
        { "modRate", 0.1f },     { "modDepth", 0.3f },
        { "reverbMode", 0.0f },  { "shiftMode", 0.0f },
        { "colorMode", 0.0f },
    };

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
} // namespace

class Vst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (descriptions, CORVANE_VST3_BUNDLE);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // descriptions[0] and plugin without checking them again.
        ASSERT_EQ (descriptions.size(), 1) << "no plug-in found in " << CORVANE_VST3_BUNDLE;

        juce::String error;
        plugin = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // Returns the first match, or null if no name matches. The plug-in owns the result, so the
    // pointer dies when plugin is replaced.
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    }

    // Changes the first input bus and leaves the output layout as it was. The layout has to be
    // settled before prepareToPlay, which sets the plug-in up for it.
    void prepare (int numInputs)
    {
        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    // A burst of noise on the inputs in, the processed block out.
    juce::AudioBuffer<float> processNoise (int numInputs)
    {
        // Two channels even for mono input, because the stereo output is written over the input in
        // the same buffer.
        juce::AudioBuffer<float> buffer (2, blockSize);
        // The fixed seed makes every call feed the same noise, so a failure can be repeated.
        juce::Random random (7);
        // A new AudioBuffer is not zeroed; without this, channel 1 would hold arbitrary samples
        // when numInputs is 1.
        buffer.clear();
        for (int channel = 0; channel < numInputs; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        return buffer;
    }

    // Declared first so that it is destroyed last: the plug-in needs JUCE's message manager until
    // it is gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (Vst3HostTest, PresentsItsIdentity)
{
    const auto& description = *descriptions[0];
    EXPECT_EQ (description.name, "QuilloryCorvane");
    EXPECT_EQ (description.manufacturerName, "Quillory DSP, LLC");
    EXPECT_EQ (description.version, "1.0.3");
    EXPECT_TRUE (description.category.contains ("Reverb")) << description.category;
    EXPECT_FALSE (description.isInstrument);
}

TEST_F (Vst3HostTest, HostSeesTheTwelveParametersWithTheirDefaults)
{
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.id);
        auto* parameter = findParameter (expected.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultValue, 1.0e-6f);
        EXPECT_NEAR (parameter->getValue(), expected.defaultValue, 1.0e-6f);
        EXPECT_TRUE (parameter->isAutomatable());
        // The text is the normalised value with two decimals, whatever the parameter's range, so
        // even highCut reads 0.50 at its midpoint.
        EXPECT_EQ (parameter->getText (0.5f, 16), "0.50");
    }
    EXPECT_NE (plugin->getBypassParameter(), nullptr);
}

// Both channel configurations the plug-in offers, 1 in / 2 out and 2 in / 2 out.
class Vst3ChannelTest : public Vst3HostTest, public ::testing::WithParamInterface<int>
{
protected:
    // The input as the host hands it over: a sine on each input channel, the other channels silent.
    static juce::AudioBuffer<float> sineInput (int numInputs)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        // Channel 1 runs 100 samples ahead, starting at sin (1.0), about 0.84, where channel 0
        // starts at 0. Swapped or merged channels therefore show.
        for (int channel = 0; channel < numInputs; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, std::sin (0.01f * (float) (i + 100 * channel)));
        return buffer;
    }

    // What a pass-through gives in this configuration: a mono input reaches both outputs.
    static float passedThrough (const juce::AudioBuffer<float>& input, int numInputs, int channel, int i)
    {
        return input.getSample (numInputs == 1 ? 0 : channel, i);
    }

    // Compares exactly, from the first sample, so a delay, a fade or a rounding difference fails.
    // The copy keeps the input intact, as processBlock overwrites its buffer.
    void expectPassThrough (const juce::AudioBuffer<float>& input)
    {
        auto buffer = input;
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), passedThrough (input, GetParam(), channel, i))
                    << "channel " << channel << ", sample " << i;
    }
};

TEST_P (Vst3ChannelTest, NoiseGivesAFiniteStereoOutput)
{
    prepare (GetParam());
    ASSERT_EQ (plugin->getTotalNumInputChannels(), GetParam());
    // Eight blocks without a new prepare, 4096 samples in all, let the engine's state build up
    // from block to block.
    for (int block = 0; block < 8; ++block)
    {
        const auto output = processNoise (GetParam());
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (channel, i)));
    }
}

TEST_P (Vst3ChannelTest, HostBypassPassesTheInput)
{
    prepare (GetParam());
    processNoise (GetParam()); // a tail in the engine, which the bypass must not let through
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    expectPassThrough (sineInput (GetParam()));
}

TEST_P (Vst3ChannelTest, FullyDryMixPassesTheInput)
{
    prepare (GetParam());
    auto* mix = findParameter ("wetDry");
    ASSERT_NE (mix, nullptr);
    // Set before the first block since prepare, so that block must already be fully dry.
    mix->setValueNotifyingHost (0.0f);
    expectPassThrough (sineInput (GetParam()));
}

// Turns the parameter into the test name's suffix, such as 1In2Out for 1.
INSTANTIATE_TEST_SUITE_P (Inputs, Vst3ChannelTest, ::testing::Values (1, 2),
                          [] (const auto& info) { return std::to_string (info.param) + "In2Out"; });

// The host saves the project through the wrapper's state chunk and opens it in a fresh instance.
TEST_F (Vst3HostTest, StateChunkRestoresEveryParameterInANewInstance)
{
    prepare (2);
    std::vector<float> saved;
    for (const auto& expected : expectedParameters)
    {
        auto* parameter = findParameter (expected.id);
        ASSERT_NE (parameter, nullptr) << expected.id;
        // A value away from the default, so that a restore that misses it shows.
        saved.push_back (std::fmod (expected.defaultValue + 0.3125f, 1.0f));
        // The fmod wraps sums of 1 or more back into range: shift goes from 1.0 to 0.3125, while
        // wetDry goes from 0.5 to 0.8125.
        parameter->setValueNotifyingHost (saved.back());
    }
    // A VST3 host delivers parameter changes with the process call, so a block runs before the
    // state is read.
    processNoise (2);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    juce::VST3PluginFormat format;
    juce::String error;
    // The assignment destroys the old instance; the state survives in its own memory block, and
    // the new instance starts from the defaults.
    plugin = format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    // saved was filled in table order, so index i means the same parameter in both.
    for (size_t i = 0; i < saved.size(); ++i)
    {
        auto* parameter = findParameter (expectedParameters[i].id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getValue(), saved[i], 1.0e-6f) << expectedParameters[i].id;
    }
}

namespace
{
    // What a host hands JUCE's VST3 hosting from a project file: the plug-in's own chunk (here its magic number,
    // the length of its text, the text and a zero byte) as the component's state, in JUCE's wrapping.
    juce::MemoryBlock projectChunk (const std::string& pluginText)
    {
        juce::MemoryOutputStream pluginChunk;
        pluginChunk.writeInt (0x21324356);
        pluginChunk.writeInt ((int) pluginText.size());
        pluginChunk.write (pluginText.data(), pluginText.size());
        pluginChunk.writeByte (0);

        juce::XmlElement wrapping ("VST3PluginState");
        wrapping.createNewChildElement ("IComponent")->addTextElement (pluginChunk.getMemoryBlock().toBase64Encoding());

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (wrapping, chunk);
        return chunk;
    }
} // namespace

// Project files that overflow a recursive reader's stack or loop through entities reach the plug-in's reader as
// they would in a host; the plug-in stays as it was. A valid state through the same road shows it gets there.
TEST_F (Vst3HostTest, HostileStateChunksChangeNothing)
{
    prepare (2);
    for (const auto& expected : expectedParameters)
        findParameter (expected.id)->setValueNotifyingHost (std::fmod (expected.defaultValue + 0.3125f, 1.0f));

    juce::MemoryBlock before;
    plugin->getStateInformation (before);

    for (const auto& form : hostile::forms)
    {
        SCOPED_TRACE (form.name);
        const auto chunk = projectChunk (form.build ("MYPLUGINSETTINGS"));
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());

        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (after, before);
    }

    const auto valid = projectChunk ("<MYPLUGINSETTINGS parameter2=\"0.75\"/>");
    plugin->setStateInformation (valid.getData(), (int) valid.getSize());
    EXPECT_EQ (findParameter ("feedback")->getValue(), 0.75f);
}
