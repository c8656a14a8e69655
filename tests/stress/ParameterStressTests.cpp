// Three threads at once, as busy hosts make them: two change every parameter, switch programs and restore
// states while the third processes audio. Built with ThreadSanitizer this shows any unsafe handover; in every
// build the audio stays finite and nothing reads back a value that nobody set.

#include "tests/processor/ProcessorFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace
{
    constexpr int blockSize = 256;
    constexpr int changesPerThread = 20000;
    constexpr long minBlocksDuringChanges = 500;
    constexpr int gridSteps = 16;

    // Every value the changing threads set lies on this grid, so anything read back off it was never set.
    float gridValue (juce::Random& random) { return (float) random.nextInt (gridSteps + 1) / (float) gridSteps; }
} // namespace

class ParameterStressTest : public ProcessorTest
{
protected:
    ParameterStressTest()
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);

        // What the programs hold before the threads start was set too.
        for (auto& slot : processor.programSlots)
            for (auto& value : slot.values)
                valuesSet.insert (value.load());
        for (int i = 0; i <= gridSteps; ++i)
            valuesSet.insert ((float) i / (float) gridSteps);

        // States to restore, each from a different program with grid values.
        juce::Random random (5);
        for (int program = 0; program < 3; ++program)
        {
            processor.setCurrentProgram (program);
            for (int i = 0; i < corvane::numParameters; ++i)
                processor.setParameter (i, gridValue (random));
            processor.getStateInformation (states.emplace_back());
        }
    }

    bool wasSet (float value) const { return valuesSet.count (value) != 0; }

    std::set<float> valuesSet;
    std::vector<juce::MemoryBlock> states;
};

TEST_F (ParameterStressTest, ParallelChangesKeepTheAudioFiniteAndTheValuesTrue)
{
    std::atomic<int> changersRunning { 2 };
    std::atomic<long> blocksProcessed { 0 };
    std::atomic<bool> outputFinite { true };

    // The changing threads start once audio runs and go on until enough blocks met their changes.
    const auto waitForAudio = [&] {
        while (blocksProcessed.load() == 0)
            std::this_thread::yield();
    };
    const auto moreChanges = [&] (int n) { return n < changesPerThread || blocksProcessed.load() < minBlocksDuringChanges; };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (6);
        while (changersRunning.load() > 0)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            for (int channel = 0; channel < 2; ++channel)
                if (! std::all_of (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize,
                                   [] (float x) { return std::isfinite (x); }))
                    outputFinite.store (false);
            blocksProcessed.fetch_add (1);
        }
    });

    // Host automation and the editor: every parameter, through the processor and through the host's
    // parameter objects with gestures.
    std::thread automation ([&] {
        juce::Random random (7);
        waitForAudio();
        for (int n = 0; moreChanges (n); ++n)
        {
            const auto index = random.nextInt (corvane::numParameters);
            if (n % 2 == 0)
            {
                processor.setParameter (index, gridValue (random));
                continue;
            }
            auto* parameter = processor.getParameters()[index];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (gridValue (random));
            parameter->endChangeGesture();
        }
        changersRunning.fetch_sub (1);
    });

    // The host's program list and project loading, reading back as it goes.
    std::thread programs ([&] {
        juce::Random random (8);
        waitForAudio();
        for (int n = 0; moreChanges (n); ++n)
        {
            switch (n % 4)
            {
                case 0: processor.setCurrentProgram (random.nextInt (QuilloryCorvane::numPrograms)); break;
                case 1:
                {
                    const auto& state = states[(size_t) random.nextInt ((int) states.size())];
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                    break;
                }
                case 2:
                {
                    juce::MemoryBlock saved;
                    processor.getStateInformation (saved);
                    break;
                }
                default: processor.setParameter (random.nextInt (corvane::numParameters), gridValue (random));
            }
        }
        changersRunning.fetch_sub (1);
    });

    automation.join();
    programs.join();
    audio.join();

    EXPECT_TRUE (outputFinite.load());
    EXPECT_GE (blocksProcessed.load(), minBlocksDuringChanges);
    for (int i = 0; i < corvane::numParameters; ++i)
    {
        EXPECT_TRUE (wasSet (processor.getParameter (i))) << "parameter " << i << ": " << processor.getParameter (i);
        for (int program = 0; program < QuilloryCorvane::numPrograms; ++program)
        {
            const auto value = processor.programSlots[(size_t) program].values[(size_t) i].load();
            EXPECT_TRUE (wasSet (value)) << "program " << program << ", parameter " << i << ": " << value;
        }
    }
}
