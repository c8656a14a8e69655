#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/ReverbEngine.h"
#include "processor/ProgramSlot.h"
#include "processor/StateFormat.h"

// The processor that hosts see. It owns the engine for its whole life and is the only thing that touches it.
//
// Threads: setParameter, the program operations and the state restore may run on any thread while processBlock
// runs. They never touch the engine: they write the current program slot and mark the parameter pending, and
// processBlock gives the engine the current slot's pending values at the start of the next block. So the engine
// (and a reverb-mode change, which clears every delay line) is only ever driven from the audio thread, or from
// prepareToPlay under the callback lock, and whichever change lands last, what plays is what the current slot
// shows and saves.
class QuilloryCorvane : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    static constexpr int numPrograms = 8;

    QuilloryCorvane();
    ~QuilloryCorvane() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool silenceInProducesSilenceOut() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    // The parameter road shared by hosts, the editor and the saved state. Normalized values 0..1.
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    float getParameterDefaultValue (int index) override;
    void setParameter (int index, float value) override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Fills the program slots and the current program from a bank packed as a saved state is.
    void loadFactoryBank (const void* data, int sizeInBytes);

    // Program changes are ignored for this long after a state restore: hosts that restore a project often send
    // the program they remember right after, which would overwrite the restored values.
    static constexpr juce::uint32 programChangeGuardMs = 200;

    // The millisecond clock behind that guard; tests set their own.
    using MillisecondClock = juce::uint32 (*)();
    void setMillisecondClock (MillisecondClock clock) noexcept { millisecondClock = clock; }

    // On the message thread: delivers a change message that setParameter flagged, at once (the timer does it
    // every 30 ms otherwise).
    void dispatchPendingChangeMessage();

    // The normalized value the engine plays. The audio thread owns the engine, so this is for tests that read
    // it while no block runs.
    float getPlayingValue (int index) const noexcept;

    // The window opens at its own size, the smallest a state may ask for.
    std::atomic<int> uiWidth { corvane::state::minUiWidth };
    std::atomic<int> uiHeight { corvane::state::minUiHeight };
    std::array<ProgramSlot, numPrograms> programSlots;
    std::atomic<int> currentProgram { 0 };

private:
    ProgramSlot& currentSlot() noexcept;
    // Makes a slot current and flags all its values, so that the audio thread plays the slot whole.
    void selectProgram (int index) noexcept;

    void loadBuiltInBank();
    bool isProgramChangeGuarded() const noexcept;

    // Tells the host's parameter listeners of every value that getParameter now answers differently, so that
    // its display and automation follow program changes and restores.
    using ShownValues = std::array<float, corvane::numParameters>;
    ShownValues getShownValues();
    void reportChangedValues (const ShownValues& before);
    void sendPendingHostReports();

    // Audio thread: hands everything that other threads asked for to the engine.
    void applyPendingChanges() noexcept;

    // Posts change messages on the message thread, so that setParameter never does (hosts call it on the
    // audio thread for automation). Some hosts (LV2 on Linux) create and destroy the processor on their own
    // thread while timer callbacks run on JUCE's message thread, and stopping a timer there does not wait for a
    // callback that is under way. So the processor detaches itself from the timer under the timer's lock, which
    // waits for such a callback, and the timer itself is released on the message thread, after any callback
    // that JUCE may already have picked it for.
    class ChangeMessageTimer final : private juce::Timer
    {
    public:
        explicit ChangeMessageTimer (QuilloryCorvane& owner);
        // Once this returns, no callback reaches the owner; the timer lives on until the message thread is done.
        static void detach (std::shared_ptr<ChangeMessageTimer> timer);

    private:
        void timerCallback() override;

        std::mutex ownerLock;
        QuilloryCorvane* owner;
    };

    corvane::ReverbEngine engine;

    std::atomic<std::uint32_t> pendingParameters { 0 };
    std::atomic<bool> pendingClear { false };
    std::atomic<bool> changeMessagePending { false };

    std::shared_ptr<ChangeMessageTimer> changeMessageTimer;

    MillisecondClock millisecondClock = &juce::Time::getMillisecondCounter;
    std::atomic<juce::uint32> lastStateLoadTime { 0 };
    std::atomic<bool> stateRestored { false };
    std::atomic<std::uint32_t> pendingHostReports { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilloryCorvane)
};
