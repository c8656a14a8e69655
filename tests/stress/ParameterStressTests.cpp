// Four threads at once, as busy hosts make them: the audio thread applies automation and processes blocks while
// two others change every parameter, switch programs, restore and save states, load the bank and rename programs,
// and a fourth reads the program names. Built with ThreadSanitizer this shows any unsafe handover; in every build
// the audio stays finite, nothing reads back a value or a name that nobody set, and each time the threads settle
// the engine plays what the current program shows and saves.

#include "tests/processor/ProcessorFixture.h"

#include "processor/FactoryBank.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
    constexpr int blockSize = 256;
    constexpr int rounds = 100;
    constexpr int changesPerRound = 200;
    constexpr long minBlocksPerRound = 5;
    constexpr int gridSteps = 16;

    // Every value the changing threads set lies on this grid, so anything read back off it was never set.
    float gridValue (juce::Random& random) { return (float) random.nextInt (gridSteps + 1) / (float) gridSteps; }

    const char* const renames[] = { "Mine", "", "A name long enough to need a heap block of its own, and then some" };

    // A clock that moves on a second each time it is read, so that no program change falls within the guard
    // after a state restore and every one of them takes effect.
    juce::uint32 leapingClock()
    {
        static std::atomic<juce::uint32> now { 0 };
        return now.fetch_add (1000) + 1000;
    }

    // Holds each thread until all of them have arrived; used once per round at its start and at its end.
    class Rendezvous
    {
    public:
        explicit Rendezvous (int numThreads) : parties (numThreads) {}

        void arriveAndWait()
        {
            std::unique_lock lock (mutex);
            const auto round = generation;
            if (++arrived == parties)
            {
                arrived = 0;
                ++generation;
                allArrived.notify_all();
                return;
            }
            allArrived.wait (lock, [&] { return generation != round; });
        }

    private:
        std::mutex mutex;
        std::condition_variable allArrived;
        const int parties;
        int arrived = 0;
        long generation = 0;
    };
} // namespace

class ParameterStressTest : public ProcessorTest
{
protected:
    ParameterStressTest()
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        processor.setMillisecondClock (&leapingClock);

        // What the programs and the bank hold before the threads start was set too.
        for (auto& slot : processor.programSlots)
        {
            namesSet.insert (slot.getName());
            for (auto& value : slot.values)
                valuesSet.insert (value.load());
        }
        const auto bankRead = corvane::bank::readFactoryBank (bank.getData(), (int) bank.getSize());
        for (const auto& program : bankRead->programs)
        {
            namesSet.insert (program.name);
            valuesSet.insert (program.values.begin(), program.values.end());
        }
        for (const auto* name : renames)
            namesSet.insert (name);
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

    // With no other thread running: a block takes up what is pending, and then the engine must play the
    // current slot's values, which are also the ones a save writes.
    std::string differencesOnceSettled()
    {
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        process (buffer);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto state = corvane::state::readState (saved.getData(), (int) saved.getSize());

        std::ostringstream differences;
        for (int i = 0; i < corvane::numParameters; ++i)
        {
            const auto shown = processor.getParameter (i);
            if (processor.getPlayingValue (i) != shown || ! state || state->values[(size_t) i] != shown)
                differences << "parameter " << i << " in program " << processor.getCurrentProgram() << " plays "
                            << processor.getPlayingValue (i) << ", shows " << shown << "; ";
        }
        return differences.str();
    }

    const juce::MemoryBlock bank = corvane::state::packXmlText (corvane::bank::getFactoryBankXml());
    std::set<float> valuesSet;
    std::set<juce::String> namesSet;
    std::vector<juce::MemoryBlock> states;
};

TEST_F (ParameterStressTest, ParallelChangesKeepTheAudioFiniteAndTheValuesAndNamesTrue)
{
    constexpr int numChangers = 3;
    Rendezvous roundStart (numChangers + 2), roundEnd (numChangers + 2);
    std::atomic<int> changersRunning { 0 };
    std::atomic<long> blocksThisRound { 0 };
    std::atomic<bool> outputFinite { true }, namesWhole { true };

    // Each changing thread starts a round once audio runs and goes on until enough blocks met its changes.
    const auto runRounds = [&] (auto change) {
        for (int round = 0; round < rounds; ++round)
        {
            roundStart.arriveAndWait();
            while (blocksThisRound.load() == 0)
                std::this_thread::yield();
            for (int n = 0; n < changesPerRound || blocksThisRound.load() < minBlocksPerRound; ++n)
                change (n);
            changersRunning.fetch_sub (1);
            roundEnd.arriveAndWait();
        }
    };

    // The host's audio thread: automation on one parameter, as VST3 hosts send it with each block, then the
    // block itself.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (6);
        for (int round = 0; round < rounds; ++round)
        {
            roundStart.arriveAndWait();
            while (changersRunning.load() > 0)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, random.nextFloat() - 0.5f);
                processor.setParameter (random.nextInt (corvane::numParameters), gridValue (random));
                process (buffer);
                for (int channel = 0; channel < 2; ++channel)
                    if (! std::all_of (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize,
                                       [] (float x) { return std::isfinite (x); }))
                        outputFinite.store (false);
                blocksThisRound.fetch_add (1);
            }
            roundEnd.arriveAndWait();
        }
    });

    // The editor: every parameter, through the processor and through the host's parameter objects with gestures.
    std::thread editor ([&] {
        juce::Random random (7);
        runRounds ([&] (int n) {
            const auto index = random.nextInt (corvane::numParameters);
            if (n % 2 == 0)
            {
                processor.setParameter (index, gridValue (random));
                return;
            }
            auto* parameter = processor.getParameters()[index];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (gridValue (random));
            parameter->endChangeGesture();
        });
    });

    // The host's program list and project loading.
    std::thread programs ([&] {
        juce::Random random (8);
        runRounds ([&] (int n) {
            switch (n % 6)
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
                case 3: processor.changeProgramName (random.nextInt (QuilloryCorvane::numPrograms),
                                                     renames[random.nextInt ((int) std::size (renames))]);
                    break;
                case 4:
                    if (n % 60 == 4)
                        processor.loadFactoryBank (bank.getData(), (int) bank.getSize());
                    break;
                default: processor.setParameter (random.nextInt (corvane::numParameters), gridValue (random));
            }
        });
    });

    // The host's program menu, reading every name.
    std::thread names ([&] {
        runRounds ([&] (int) {
            for (int program = 0; program < QuilloryCorvane::numPrograms; ++program)
                if (namesSet.count (processor.getProgramName (program)) == 0)
                    namesWhole.store (false);
        });
    });

    std::string firstDifferences;
    for (int round = 0; round < rounds; ++round)
    {
        changersRunning.store (numChangers);
        blocksThisRound.store (0);
        roundStart.arriveAndWait();
        roundEnd.arriveAndWait();

        const auto differences = differencesOnceSettled();
        if (firstDifferences.empty() && ! differences.empty())
            firstDifferences = "round " + std::to_string (round) + ": " + differences;
    }

    audio.join();
    editor.join();
    programs.join();
    names.join();

    EXPECT_TRUE (outputFinite.load());
    EXPECT_TRUE (namesWhole.load());
    EXPECT_EQ (firstDifferences, "");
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

// One automation point on the audio thread against one other change on another thread, both let go at the same
// moment, duel after duel: however the two interleave, once both are done the engine plays what the current
// program shows and saves.
TEST_F (ParameterStressTest, AutomationAgainstAnyOtherChangeLeavesWhatPlaysAndWhatIsSavedTogether)
{
    constexpr int duels = 2000;
    std::atomic<int> started { 0 }, finished { 0 };
    int index = 0, program = 0;
    float automated = 0.0f, rivalValue = 0.0f;

    const auto duelist = [&] (auto move) {
        return std::thread ([&, move] {
            for (int duel = 1; duel <= duels; ++duel)
            {
                while (started.load() < duel)
                    std::this_thread::yield();
                move (duel);
                finished.fetch_add (1);
            }
        });
    };

    juce::AudioBuffer<float> block (2, 16);
    block.clear();
    std::thread audio = duelist ([&] (int) {
        processor.setParameter (index, automated);
        process (block);
    });
    std::thread rival = duelist ([&] (int duel) {
        switch (duel % 3)
        {
            case 0: processor.setCurrentProgram (program); break;
            case 1:
            {
                const auto& state = states[(size_t) program % states.size()];
                processor.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            default: processor.setParameter (index, rivalValue);
        }
    });

    juce::Random random (9);
    std::string firstDifferences;
    for (int duel = 1; duel <= duels && firstDifferences.empty(); ++duel)
    {
        index = random.nextInt (corvane::numParameters);
        program = random.nextInt (QuilloryCorvane::numPrograms);
        automated = gridValue (random);
        rivalValue = gridValue (random);
        finished.store (0);
        started.store (duel);
        while (finished.load() < 2)
            std::this_thread::yield();

        const auto differences = differencesOnceSettled();
        if (! differences.empty())
            firstDifferences = "duel " + std::to_string (duel) + ": " + differences;
    }
    if (! firstDifferences.empty())
        started.store (duels); // lets both threads run out

    audio.join();
    rival.join();
    EXPECT_EQ (firstDifferences, "");
}
