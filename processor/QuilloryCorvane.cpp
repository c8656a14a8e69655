#include "processor/QuilloryCorvane.h"

#include "editor/QuilloryCorvaneEditor.h"
#include "processor/CorvaneParameter.h"
#include "processor/FactoryBank.h"
#include "processor/Identity.h"
#include "processor/StateFormat.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int changeMessageIntervalMs = 30;
    constexpr std::uint32_t allParameters = (1u << corvane::numParameters) - 1;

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
        addParameter (new CorvaneParameter (*this, i));
    }

    engine.setSampleRate (48000);
    loadBuiltInBank();

    // The current program (the bank's first) starts from the engine defaults; it keeps the bank's name.
    for (int i = 0; i < corvane::numParameters; ++i)
        setParameter (i, engine.getParameterDefaultValue (i));

    applyPendingChanges(); // no audio runs yet: the engine takes the current slot at once
    changeMessageTimer = std::make_shared<ChangeMessageTimer> (*this);
}

QuilloryCorvane::~QuilloryCorvane()
{
    // First, so that a callback under way still finds every member in place.
    ChangeMessageTimer::detach (std::move (changeMessageTimer));
}

QuilloryCorvane::ChangeMessageTimer::ChangeMessageTimer (QuilloryCorvane& o) : owner (&o)
{
    startTimer (changeMessageIntervalMs);
}

void QuilloryCorvane::ChangeMessageTimer::timerCallback()
{
    const std::scoped_lock lock (ownerLock);
    if (owner != nullptr)
        owner->dispatchPendingChangeMessage();
}

void QuilloryCorvane::ChangeMessageTimer::detach (std::shared_ptr<ChangeMessageTimer> timer)
{
    {
        const std::scoped_lock lock (timer->ownerLock);
        timer->owner = nullptr;
    }
    timer->stopTimer();

    // JUCE calls a timer after letting go of its own lock, so off the message thread the timer may have been
    // picked for a call that has not begun. That call comes first on the message thread; this empty message
    // after it drops the last reference there. Without a message thread the message is refused and the
    // reference goes at once, when no call can be under way.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync ([timer] {});
}

const juce::String QuilloryCorvane::getName() const { return identity::pluginName; }

void QuilloryCorvane::prepareToPlay (double sampleRate, int)
{
    // The rate reaches the engine here only, which sizes its delay lines for it on the host's thread. processBlock
    // never reads it: JUCE's copy is written unsynchronised from whichever thread the host sets it on. Hosts
    // prepare before audio starts; the callback lock keeps even an odd host's block out meanwhile.
    const juce::ScopedLock lock (getCallbackLock());

    // The engine ignores rates above its highest; checking here too keeps the conversion to int defined.
    if (sampleRate > 0.0 && sampleRate <= (double) corvane::maxSampleRate)
        engine.setSampleRate ((int) sampleRate);
}

void QuilloryCorvane::releaseResources() {}

bool QuilloryCorvane::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

void QuilloryCorvane::applyPendingChanges() noexcept
{
    if (pendingClear.exchange (false))
        engine.clear();

    auto pending = pendingParameters.exchange (0);
    const auto& slot = currentSlot();
    for (int i = 0; pending != 0; ++i, pending >>= 1)
        if ((pending & 1u) != 0)
            engine.setParameter (i, slot.values[(size_t) i].load());
}

void QuilloryCorvane::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    applyPendingChanges();

    const auto numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const auto* inL = buffer.getReadPointer (0);
    const auto* inR = getTotalNumInputChannels() == 1 ? inL : buffer.getReadPointer (1);
    auto* outL = buffer.getWritePointer (0);
    auto* outR = buffer.getWritePointer (1);

    engine.process (inL, inR, outL, outR, numSamples);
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

juce::AudioProcessorEditor* QuilloryCorvane::createEditor() { return new QuilloryCorvaneEditor (*this); }
bool QuilloryCorvane::hasEditor() const { return true; }

int QuilloryCorvane::getNumParameters() { return corvane::numParameters; }

const juce::String QuilloryCorvane::getParameterName (int index)
{
    return corvane::isParameterIndex (index) ? juce::String (corvane::parameterTable[(size_t) index].id) : juce::String();
}

ProgramSlot& QuilloryCorvane::currentSlot() noexcept { return programSlots[(size_t) currentProgram.load()]; }

float QuilloryCorvane::getParameter (int index)
{
    return corvane::isParameterIndex (index) ? currentSlot().values[(size_t) index].load() : 0.0f;
}

const juce::String QuilloryCorvane::getParameterText (int index)
{
    return CorvaneParameter::valueToText (getParameter (index));
}

float QuilloryCorvane::getParameterDefaultValue (int index)
{
    return corvane::isParameterIndex (index) ? engine.getParameterDefaultValue (index) : 0.0f;
}

void QuilloryCorvane::setParameter (int index, float value)
{
    // Hosts and saved projects can send anything: only finite values within 0..1 reach the slots and the engine.
    if (! corvane::isParameterIndex (index) || ! std::isfinite (value))
        return;

    // The slot is the one record of what plays: the audio thread gives the engine the current slot's value of
    // every flagged parameter. So when a program change or another thread's change interleaves with this one,
    // the engine still ends up playing what the current slot shows and saves.
    value = juce::jlimit (0.0f, 1.0f, value);
    if (currentSlot().values[(size_t) index].exchange (value) == value)
        return;

    pendingParameters.fetch_or (1u << index);
    changeMessagePending.store (true);
}

float QuilloryCorvane::getPlayingValue (int index) const noexcept { return engine.getParameter (index); }

void QuilloryCorvane::dispatchPendingChangeMessage()
{
    // Runs on the message thread (the timer, or a test standing in for it).
    sendPendingHostReports();
    if (changeMessagePending.exchange (false))
        sendSynchronousChangeMessage();
}

int QuilloryCorvane::getNumPrograms() { return numPrograms; }
int QuilloryCorvane::getCurrentProgram() { return currentProgram.load(); }

bool QuilloryCorvane::isProgramChangeGuarded() const noexcept
{
    // Unsigned difference: a wrap of the counter does no harm.
    return stateRestored.load() && millisecondClock() - lastStateLoadTime.load() < programChangeGuardMs;
}

QuilloryCorvane::ShownValues QuilloryCorvane::getShownValues()
{
    ShownValues values;
    for (int i = 0; i < corvane::numParameters; ++i)
        values[(size_t) i] = getParameter (i);
    return values;
}

void QuilloryCorvane::reportChangedValues (const ShownValues& before)
{
    std::uint32_t changed = 0;
    for (int i = 0; i < corvane::numParameters; ++i)
        if (getParameter (i) != before[(size_t) i])
            changed |= 1u << i;

    // A report made on the message thread goes straight to the host's controller. The VST3 wrapper holds one
    // made on another thread back until the next processed block, which a stopped host may not run for a long
    // time, so such a report waits for the timer tick on the message thread instead.
    pendingHostReports.fetch_or (changed);
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendPendingHostReports();
}

void QuilloryCorvane::sendPendingHostReports()
{
    auto pending = pendingHostReports.exchange (0);
    for (int i = 0; pending != 0; ++i, pending >>= 1)
        if ((pending & 1u) != 0)
            getParameters()[i]->sendValueChangedMessageToListeners (getParameter (i));
}

void QuilloryCorvane::setCurrentProgram (int index)
{
    if (isProgramChangeGuarded() || index < 0 || index >= numPrograms)
        return;

    const auto before = getShownValues();

    // A program change keeps the mix that plays. The new slot takes it, so that what the host shows and the
    // next state saves is what plays.
    programSlots[(size_t) index].values[0].store (currentSlot().values[0].load());
    selectProgram (index);

    changeMessagePending.store (true);
    reportChangedValues (before);
}

void QuilloryCorvane::selectProgram (int index) noexcept
{
    currentProgram.store (index);
    pendingParameters.fetch_or (allParameters);
}

const juce::String QuilloryCorvane::getProgramName (int index)
{
    return index >= 0 && index < numPrograms ? programSlots[(size_t) index].getName() : juce::String ("Invalid");
}

void QuilloryCorvane::changeProgramName (int index, const juce::String& newName)
{
    if (index >= 0 && index < numPrograms)
        programSlots[(size_t) index].setName (newName);
}

void QuilloryCorvane::loadBuiltInBank()
{
    if (const auto bank = juce::parseXML (corvane::bank::getFactoryBankXml()))
    {
        juce::MemoryBlock block;
        copyXmlToBinary (*bank, block);
        loadFactoryBank (block.getData(), (int) block.getSize());
    }
}

void QuilloryCorvane::loadFactoryBank (const void* data, int sizeInBytes)
{
    const auto bank = corvane::bank::readFactoryBank (data, sizeInBytes);
    if (! bank)
    {
        selectProgram (0);
        return;
    }

    static_assert (corvane::bank::maxPrograms <= numPrograms, "every program of a bank needs a slot");
    for (int p = 0; p < bank->numPrograms; ++p)
    {
        const auto& program = bank->programs[(size_t) p];
        auto& slot = programSlots[(size_t) p];
        slot.setName (program.name);
        for (int i = 0; i < corvane::numParameters; ++i)
            slot.values[(size_t) i].store (program.values[(size_t) i]);
    }
    selectProgram (bank->currentProgram); // after the slots are filled, so the new values are flagged
}

void QuilloryCorvane::getStateInformation (juce::MemoryBlock& destData)
{
    corvane::state::SavedState state;
    state.currentProgram = currentProgram.load();
    state.values = getShownValues();
    state.uiWidth = uiWidth.load();
    state.uiHeight = uiHeight.load();
    destData = corvane::state::writeState (state);
}

void QuilloryCorvane::setStateInformation (const void* data, int sizeInBytes)
{
    // Parsed here, on the host's thread and outside any lock; the values then travel as every parameter change
    // does, so the audio thread picks them up at its next block.
    const auto restored = corvane::state::readState (data, sizeInBytes);
    if (! restored)
        return;

    const auto before = getShownValues();
    if (const auto program = restored->currentProgram; program && *program >= 0 && *program < numPrograms)
        selectProgram (*program);

    // A value the state leaves out is the current slot's own.
    for (int i = 0; i < corvane::numParameters; ++i)
        if (const auto value = restored->values[(size_t) i])
            setParameter (i, *value);

    uiWidth.store (restored->uiWidth.value_or (uiWidth.load()));
    uiHeight.store (restored->uiHeight.value_or (uiHeight.load()));

    changeMessagePending.store (true);
    lastStateLoadTime.store (millisecondClock());
    stateRestored.store (true);
    reportChangedValues (before);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuilloryCorvane(); }
