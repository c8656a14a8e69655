#include "processor/QuilloryCorvane.h"

#include "processor/CorvaneParameter.h"
#include "processor/Identity.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int changeMessageIntervalMs = 30;
    constexpr double maxSupportedSampleRate = 192000.0;

    void copyInputToOutputs (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
    {
        // Both inputs of an index are read before its outputs are written: inputs and outputs share storage.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto left = inL[i];
            const auto right = inR[i];
            outL[i] = left;
            outR[i] = right;
        }
    }
} // namespace

QuilloryCorvane::QuilloryCorvane()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (int i = 0; i < corvane::numParameters; ++i)
    {
        engine.initParameter (i);
        acceptedValues[(size_t) i].store (engine.getParameter (i));
        addParameter (new CorvaneParameter (*this, i));
    }

    engine.setSampleRate (48000);

    for (int i = 0; i < corvane::numParameters; ++i)
        setParameter (i, engine.getParameterDefaultValue (i));

    applyPendingChanges(); // no audio runs yet: the engine takes the defaults at once
    changeMessageTimer.startTimer (changeMessageIntervalMs);
}

QuilloryCorvane::~QuilloryCorvane()
{
    changeMessageTimer.stopTimer();
}

const juce::String QuilloryCorvane::getName() const { return identity::pluginName; }

void QuilloryCorvane::prepareToPlay (double sampleRate, int)
{
    // Hosts prepare before audio starts; taking the callback lock keeps even an odd host's block out meanwhile.
    const juce::ScopedLock lock (getCallbackLock());
    applySampleRate (sampleRate);
}

void QuilloryCorvane::releaseResources() {}

bool QuilloryCorvane::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

void QuilloryCorvane::applySampleRate (double sampleRate) noexcept
{
    // Rates the engine's lines are not sized for are ignored; the engine keeps its last rate.
    if (sampleRate > 0.0 && sampleRate <= maxSupportedSampleRate)
        engine.setSampleRate ((int) sampleRate);
}

void QuilloryCorvane::applyPendingChanges() noexcept
{
    if (pendingClear.exchange (false))
        engine.clear();

    auto pending = pendingParameters.exchange (0);
    for (int i = 0; pending != 0; ++i, pending >>= 1)
        if ((pending & 1u) != 0)
            engine.setParameter (i, acceptedValues[(size_t) i].load());
}

void QuilloryCorvane::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    applySampleRate (getSampleRate());
    applyPendingChanges();

    const auto numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const auto* inL = buffer.getReadPointer (0);
    const auto* inR = getTotalNumInputChannels() == 1 ? inL : buffer.getReadPointer (1);
    auto* outL = buffer.getWritePointer (0);
    auto* outR = buffer.getWritePointer (1);

    if (! engine.ready)
    {
        copyInputToOutputs (inL, inR, outL, outR, numSamples);
        return;
    }

    const auto routine = corvane::ReverbEngine::routineTable[(size_t) engine.routineIndex];
    (engine.*routine) (inL, inR, outL, outR, numSamples);
}

void QuilloryCorvane::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The engine is left alone: its tail resumes where it stopped when the bypass ends.
    if (buffer.getNumChannels() < 2)
        return;

    const auto* inL = buffer.getReadPointer (0);
    const auto* inR = getTotalNumInputChannels() == 1 ? inL : buffer.getReadPointer (1);
    copyInputToOutputs (inL, inR, buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
}

void QuilloryCorvane::reset() { pendingClear.store (true); }

const juce::String QuilloryCorvane::getInputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
const juce::String QuilloryCorvane::getOutputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
bool QuilloryCorvane::isInputChannelStereoPair (int) const { return true; }
bool QuilloryCorvane::isOutputChannelStereoPair (int) const { return true; }
bool QuilloryCorvane::silenceInProducesSilenceOut() const { return false; }

// A reverb rings on after its input stops; hosts that are told 0 cut the tail off.
double QuilloryCorvane::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }

bool QuilloryCorvane::acceptsMidi() const { return false; }
bool QuilloryCorvane::producesMidi() const { return false; }

juce::AudioProcessorEditor* QuilloryCorvane::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }
bool QuilloryCorvane::hasEditor() const { return true; }

int QuilloryCorvane::getNumParameters() { return corvane::numParameters; }

const juce::String QuilloryCorvane::getParameterName (int index)
{
    return isValidIndex (index) ? juce::String (corvane::parameterTable[(size_t) index].id) : juce::String();
}

ProgramSlot& QuilloryCorvane::currentSlot() noexcept { return programSlots[(size_t) currentProgram.load()]; }
const ProgramSlot& QuilloryCorvane::currentSlot() const noexcept { return programSlots[(size_t) currentProgram.load()]; }

float QuilloryCorvane::getParameter (int index)
{
    return isValidIndex (index) ? currentSlot().values[(size_t) index].load() : 0.0f;
}

const juce::String QuilloryCorvane::getParameterText (int index)
{
    return CorvaneParameter::valueToText (getParameter (index));
}

float QuilloryCorvane::getParameterDefaultValue (int index)
{
    return isValidIndex (index) ? engine.getParameterDefaultValue (index) : 0.0f;
}

void QuilloryCorvane::setParameter (int index, float value)
{
    // Hosts and saved projects can send anything: only finite values within 0..1 reach the slots and the engine.
    if (! isValidIndex (index) || ! std::isfinite (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);
    const auto i = (size_t) index;

    // The slot always takes an accepted value, so what is saved is what plays, even when the engine already
    // holds it.
    currentSlot().values[i].store (value);

    if (acceptedValues[i].exchange (value) == value)
        return;

    pendingParameters.fetch_or (1u << index);
    changeMessagePending.store (true);
}

void QuilloryCorvane::dispatchPendingChangeMessage()
{
    // Runs on the message thread (the timer, or a test standing in for it).
    if (changeMessagePending.exchange (false))
        sendSynchronousChangeMessage();
}

int QuilloryCorvane::getNumPrograms() { return numPrograms; }
int QuilloryCorvane::getCurrentProgram() { return currentProgram.load(); }

void QuilloryCorvane::setCurrentProgram (int index)
{
    if (index < 0 || index >= numPrograms)
        return;

    currentProgram.store (index);
    for (int i = 1; i < corvane::numParameters; ++i)
        setParameter (i, programSlots[(size_t) index].values[(size_t) i].load());

    changeMessagePending.store (true);
}

const juce::String QuilloryCorvane::getProgramName (int index)
{
    return index >= 0 && index < numPrograms ? programSlots[(size_t) index].name : juce::String ("Invalid");
}

void QuilloryCorvane::changeProgramName (int index, const juce::String& newName)
{
    if (index >= 0 && index < numPrograms)
        programSlots[(size_t) index].name = newName;
}

void QuilloryCorvane::getStateInformation (juce::MemoryBlock& destData) { destData.reset(); }

void QuilloryCorvane::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuilloryCorvane(); }
