/*
 * Drives an audio processor offline in the order a host would: set the layout, rate and block
 * size, prepare, process blocks, release. The processor lives as long as this object, so a state
 * or parameter set between construction and render shapes the output.
 */
#include "host/HostStandIn.h"

// The plug-in defines this factory; the caller owns the processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

HostStandIn::HostStandIn (int numInputChannels, double sampleRate, int blockSizeToUse)
    : plugin (createPluginFilter()), numInputs (numInputChannels), blockSize (blockSizeToUse)
{
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputChannels);
    // The channel layout has to be settled before prepareToPlay, which prepares for the layout it
    // finds.
    plugin->setBusesLayout (layout);
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
}

HostStandIn::~HostStandIn() { plugin->releaseResources(); }

juce::AudioBuffer<float> HostStandIn::render (const juce::AudioBuffer<float>& input, bool bypassed)
{
    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, length - start);
        // The last block may be short: 1000 samples in blocks of 512 give 512 and 488. The final
        // argument avoids reallocating.
        block.setSize (2, count, false, false, true);
        // Without this, a mono input would leave the previous output in the second channel.
        block.clear();

        // Like the wrappers: each input channel goes into the output channel of the same index.
        for (int channel = 0; channel < numInputs; ++channel)
            block.copyFrom (channel, 0, input, channel, start, count);

        {
            const juce::ScopedLock lock (plugin->getCallbackLock());
            if (bypassed)
                plugin->processBlockBypassed (block, midi);
            else
                plugin->processBlock (block, midi);
        }

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, count);
    }

    return output;
}

juce::MemoryBlock HostStandIn::saveState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

void HostStandIn::loadState (const juce::MemoryBlock& state)
{
    // Hosts hand only non-empty chunks back.
    if (state.getSize() > 0)
        plugin->setStateInformation (state.getData(), (int) state.getSize());
}
