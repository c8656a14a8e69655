/*
 * Presents one of the owner's parameters to the host as a JUCE parameter. It stores no value, only
 * a reference and an index, so reads and writes go straight to the owner, which must outlive it.
 */
#include "processor/CorvaneParameter.h"

#include "processor/QuilloryCorvane.h"

// The owner's name serves as both ID and display name, so renaming a parameter also changes its
// ID.
CorvaneParameter::CorvaneParameter (QuilloryCorvane& ownerToUse, int indexToUse)
    : AudioProcessorParameterWithID (juce::ParameterID { ownerToUse.getParameterName (indexToUse) },
                                     ownerToUse.getParameterName (indexToUse)),
      owner (ownerToUse),
      index (indexToUse)
{
}

float CorvaneParameter::getValue() const { return owner.getParameter (index); }

void CorvaneParameter::setValue (float newValue) { owner.setParameter (index, newValue); }

float CorvaneParameter::getDefaultValue() const { return owner.getParameterDefaultValue (index); }

juce::String CorvaneParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return valueToText (normalisedValue).substring (0, maximumStringLength);
}

float CorvaneParameter::getValueForText (const juce::String& text) const
{
    // Text that is not a number leaves the value where it is.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
        return getValue();

    const auto value = trimmed.getFloatValue();
    // "1.7" becomes 1, while "1e99" overflows to infinity and keeps the current value.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : getValue();
}

juce::String CorvaneParameter::valueToText (float normalisedValue) { return juce::String (normalisedValue, 2); }
