#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuilloryCorvane;

// One of the twelve parameters as hosts see it. It keeps no value of its own: every read and write goes through
// the processor's getParameter / setParameter, so hosts, the editor and the saved state share one road.
// It stays continuous (no steps): the editor sends mode values such as 0.25 that a stepped host would snap.
class CorvaneParameter final : public juce::HostedAudioProcessorParameter
{
public:
    CorvaneParameter (QuilloryCorvane& owner, int index);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::String getParameterID() const override;

    // The text of a normalized value: two decimals, as hosts show it.
    static juce::String valueToText (float normalisedValue);

private:
    QuilloryCorvane& owner;
    const int index;
};
