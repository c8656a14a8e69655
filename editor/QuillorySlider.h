#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's knob: a slider whose position is linear in its value across its range, and which translates
// between its own value (semitones, hertz, ...) and the normalized 0..1 value of its parameter.
class QuillorySlider final : public juce::Slider
{
public:
    explicit QuillorySlider (const juce::String& componentName);

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    double getNormalizedValue() const;

    // Moves the knob without calling its listeners, so a value that came from the processor is not sent back.
    void setNormalizedValue (double normalized);
};
