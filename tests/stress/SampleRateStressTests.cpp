// A host's thread changes the sample rate again and again while the audio thread processes blocks, as when the
// user switches the device's rate during playback. Built with ThreadSanitizer this shows any unsynchronised
// handover of the rate to processBlock; in every build the audio stays finite.

#include "tests/processor/ProcessorFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

TEST_F (ProcessorTest, RateChangesFromTheHostsThreadReachTheAudioThreadWithoutARace)
{
    constexpr int blockSize = 256;
    constexpr int numChanges = 60;
    constexpr long blocksPerRate = 3;
    const double sampleRates[] = { 44100.0, 96000.0, 48000.0, 192000.0, 22050.0, 88200.0, 176400.0 };

    std::atomic<long> blocksProcessed { 0 };
    std::atomic<bool> hostDone { false };

    // Most changes come with a prepare; some hosts set the rate alone first (JUCE's VST3 wrapper does so when
    // the host sets up processing), and that write must not race with the audio thread either.
    std::thread host ([&] {
        for (int n = 0; n < numChanges; ++n)
        {
            const auto rate = sampleRates[n % std::size (sampleRates)];
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            if (n % 3 != 2)
                processor.prepareToPlay (rate, blockSize);

            const auto target = blocksProcessed.load() + blocksPerRate;
            while (blocksProcessed.load() < target)
                std::this_thread::yield();
        }
        hostDone.store (true);
    });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (11);
    bool outputFinite = true;
    while (! hostDone.load())
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);
        process (buffer);
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            outputFinite = outputFinite && std::all_of (samples, samples + blockSize, [] (float x) { return std::isfinite (x); });
        }
        blocksProcessed.fetch_add (1);
    }
    host.join();

    EXPECT_TRUE (outputFinite);
}
