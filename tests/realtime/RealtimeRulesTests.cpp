// The audio thread's rules, observed from outside: while processBlock runs, whatever other threads do to the
// processor, the audio thread neither touches the heap nor takes a lock.

#include "tests/processor/ProcessorFixture.h"
#include "tests/realtime/AudioThreadWatch.h"
#include "tests/support/Routines.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
    constexpr int maxBlockSize = 4096;
    const double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blockSizes[] = { 1, 16, 100, 512, maxBlockSize };
} // namespace

class RealtimeRulesTest : public ProcessorTest
{
protected:
    RealtimeRulesTest()
    {
        processor.setRateAndBufferSizeDetails (sampleRates[0], maxBlockSize);
        processor.prepareToPlay (sampleRates[0], maxBlockSize);
    }

    // One host block of noise on this thread, after one automation point, which VST3 hosts hand over on the
    // audio thread (a mode is left to the host thread's loop). As in the wrappers, the callback lock is taken
    // outside processBlock, so only the automation and processBlock itself are watched.
    audiothread::Counts processWatched (int numSamples, bool bypassed)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                storage.setSample (channel, i, random.nextFloat() - 0.5f);
        auto* automated = processor.getParameters()[random.nextInt (routines::reverbModeParameter)];

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, numSamples);
        const juce::ScopedLock lock (processor.getCallbackLock());
        const audiothread::Watch watch;
        automated->setValue (random.nextFloat());
        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        return watch.counts();
    }

    juce::AudioBuffer<float> storage { 2, maxBlockSize };
    juce::MidiBuffer midi;
    juce::Random random { 1 };
};

TEST_F (RealtimeRulesTest, TheWatchSeesHeapAndLocks)
{
    const audiothread::Watch watch;
    void* volatile fromNew = ::operator new (64);
    ::operator delete (fromNew);
    void* volatile fromMalloc = std::malloc (64);
    std::free (fromMalloc);
    juce::CriticalSection section;
    section.enter();
    section.exit();
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();

    const auto onThisThread = watch.counts();
    EXPECT_EQ (onThisThread.allocations, 2);
    EXPECT_EQ (onThisThread.frees, 2);
    EXPECT_EQ (onThisThread.locks, 2);

}

TEST_F (RealtimeRulesTest, TheWatchIgnoresOtherThreads)
{
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&] {
        while (! go.load())
            std::this_thread::yield();
        delete new int (1);
        done.store (true);
    });
    {
        const audiothread::Watch watch;
        go.store (true);
        while (! done.load())
            std::this_thread::yield();
        EXPECT_FALSE (watch.counts().any());
    }
    other.join();
}

TEST_F (RealtimeRulesTest, ProcessBlockNeitherAllocatesNorLocksWhileTheHostChangesEverything)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<long> blocksDone { 0 };
    std::atomic<bool> finished { false };

    // The host's other thread: every mode combination in turn, each held for a few blocks so that its routine
    // runs, with the other parameters moving, then every program and a state restore.
    std::thread host ([&] {
        const auto waitForBlocks = [&] (long n) {
            const auto target = blocksDone.load() + n;
            while (blocksDone.load() < target && ! finished.load())
                std::this_thread::yield();
        };
        juce::Random values (2);
        const auto nextValue = [&] { return values.nextFloat(); };
        routines::automate (routines::allModeCombinations(), processor, waitForBlocks, nextValue);
        for (int program = 0; program < QuilloryCorvane::numPrograms; ++program)
        {
            processor.setCurrentProgram (program);
            waitForBlocks (2);
        }
        processor.setStateInformation (state.getData(), (int) state.getSize());
        waitForBlocks (2);
        finished.store (true);
    });

    std::ostringstream faults;
    for (int n = 0; ! finished.load(); ++n)
    {
        // A rate change as a host makes it, between blocks on the host's thread: the processor is released,
        // given the new rate and prepared again, which sizes its lines; the blocks that follow run at that rate.
        if (n % 7 == 0)
        {
            const auto rate = sampleRates[(n / 7) % std::size (sampleRates)];
            processor.releaseResources();
            processor.setRateAndBufferSizeDetails (rate, maxBlockSize);
            processor.prepareToPlay (rate, maxBlockSize);
        }

        const auto numSamples = blockSizes[n % std::size (blockSizes)];
        const auto counts = processWatched (numSamples, n % 11 == 10);
        if (counts.any())
            faults << "block " << n << " (" << numSamples << " samples at " << processor.getSampleRate()
                   << " Hz): " << counts.allocations << " allocations, " << counts.frees << " frees, "
                   << counts.locks << " locks\n";
        blocksDone.fetch_add (1);
    }
    host.join();

    EXPECT_TRUE (faults.str().empty()) << faults.str();
}
