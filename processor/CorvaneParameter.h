#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuilloryCorvane;

// One of the twelve parameters as hosts see it. It keeps no value of its own: every read and write goes through
// the processor's getParameter / setParameter, so hosts, the editor and the saved state share one road.
// It stays continuous (no steps): the editor sends mode values such as 0.25 that a stepped host would snap.
// It derives from AudioProcessorParameterWithID because that is where JUCE's wrappers look for the id: the LV2
// wrapper would otherwise name every parameter after its index and all twelve would collide.
class CorvaneParameter final : public juce::AudioProcessorParameterWithID
{
public:
    CorvaneParameter (QuilloryCorvane& owner, int index);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    // The text of a normalized value: two decimals, as hosts show it.
    static juce::String valueToText (float normalisedValue);

private:
    QuilloryCorvane& owner;
    const int index;
};
