#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Plays the part of a host and its plug-in wrapper: creates the processor through createPluginFilter, prepares
// it, copies each input block into the output buffer, calls processBlock (or processBlockBypassed) under the
// callback lock, and hands the state chunk to and from the processor.
class HostStandIn
{
public:
    HostStandIn (int numInputChannels, double sampleRate, int blockSize);
    ~HostStandIn();

    juce::AudioProcessor& processor() noexcept { return *plugin; }

    // Renders input (one or two channels) into a new stereo buffer of the same length, block by block.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, bool bypassed);

    juce::MemoryBlock saveState();
    void loadState (const juce::MemoryBlock& state);

private:
    std::unique_ptr<juce::AudioProcessor> plugin;
    int numInputs;
    int blockSize;
};
