#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's appearance: a disc-and-pointer knob, plain black button texts, combo boxes whose transparent
// button stays unseen when pressed, and one embedded typeface that every font resolves to, whatever name it asks
// for, so JUCE's own value boxes and menus use it too.
class QuilloryCorvaneLookAndFeel final : public juce::LookAndFeel_V2
{
public:
    QuilloryCorvaneLookAndFeel();
    ~QuilloryCorvaneLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonWidth, int buttonHeight, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosition,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The font every text of the editor is set in; its name only keys JUCE's typeface cache.
    static juce::Font editorFont() { return juce::Font ("FuturaTf", 18.0f, juce::Font::plain); }

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilloryCorvaneLookAndFeel)
};

// The one look-and-feel that all open editors of the process share, installed as JUCE's default while any of
// them holds it. The last holder to go removes it as the default and deletes it, so nothing of it outlives the
// last editor (a host may unload the library afterwards). Message thread only.
class SharedLookAndFeel final
{
public:
    SharedLookAndFeel();
    ~SharedLookAndFeel();

    QuilloryCorvaneLookAndFeel& get() const;

    // The number of holders alive; the look-and-feel exists exactly while it is above 0.
    static int holderCount();

    JUCE_DECLARE_NON_COPYABLE (SharedLookAndFeel)
};
