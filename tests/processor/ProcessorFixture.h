#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "processor/QuilloryCorvane.h"

// A processor with JUCE's message system running, so change messages and timers work in tests.
class ProcessorTest : public ::testing::Test
{
protected:
    // Counts the change messages the processor delivers.
    struct ChangeCounter final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    ProcessorTest()
    {
        processor.addChangeListener (&changes);
        takeChangeMessages(); // the defaults applied by the constructor
    }
    ~ProcessorTest() override { processor.removeChangeListener (&changes); }

    // Delivers whatever change message is pending and returns how many arrived since the last call.
    int takeChangeMessages()
    {
        processor.dispatchPendingChangeMessage();
        return std::exchange (changes.count, 0);
    }

    // Runs the processor over a stereo buffer in blocks, as a host's wrapper would.
    void process (juce::AudioBuffer<float>& buffer, bool bypassed = false)
    {
        juce::MidiBuffer midi;
        const juce::ScopedLock lock (processor.getCallbackLock());
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuilloryCorvane processor;
    ChangeCounter changes;
};
