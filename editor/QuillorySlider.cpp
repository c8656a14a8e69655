/*
 * Converts linearly between values and 0..1 proportions; the range must have nonzero width,
 * because turning a value into a proportion divides by it.
 */
#include "editor/QuillorySlider.h"

QuillorySlider::QuillorySlider (const juce::String& componentName) : juce::Slider (componentName) {}

double QuillorySlider::proportionOfLengthToValue (double proportion)
{
    // With a range of -12 to 12, 0.75 gives -12 + 24 * 0.75 = 6.
    return getMinimum() + (getMaximum() - getMinimum()) * proportion;
}

double QuillorySlider::valueToProportionOfLength (double value)
{
    return (value - getMinimum()) / (getMaximum() - getMinimum());
}

double QuillorySlider::getNormalizedValue() const
{
    return (getValue() - getMinimum()) / (getMaximum() - getMinimum());
}

void QuillorySlider::setNormalizedValue (double normalized)
{
    setValue (getMinimum() + (getMaximum() - getMinimum()) * normalized, juce::dontSendNotification);
}
