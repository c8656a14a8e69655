#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/QuilloryCorvaneLookAndFeel.h"
#include "editor/QuillorySlider.h"

class QuilloryCorvane;

// The plug-in's window: nine captioned knobs for the continuous parameters, three mode menus, and over the
// background picture a hint line for the control under the mouse and the version line.
//
// User changes go to the host inside change gestures: a knob drag (and JUCE's typed value or wheel step, which
// the slider wraps as a drag) is one begin, its value changes, one end; a menu choice is begin, value, end.
// Changes of the processor come back as change messages and move the controls without notification, so nothing
// is sent back.
class QuilloryCorvaneEditor final : public juce::AudioProcessorEditor,
                                    public juce::ChangeListener,
                                    public juce::Slider::Listener,
                                    public juce::ComboBox::Listener
{
public:
    explicit QuilloryCorvaneEditor (QuilloryCorvane& processor);
    ~QuilloryCorvaneEditor() override;

    void paint (juce::Graphics& g) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // The menu item that shows a mode parameter's value: the item of the mode the engine plays for it.
    static int itemIdForValue (int parameterIndex, float value);
    // The value a menu item sends: the top of the mode's value band, on the engine's grid.
    static float valueForItemId (int parameterIndex, int itemId);

private:
    // Declared first so that it outlives every child that draws with it.
    SharedLookAndFeel sharedLookAndFeel;
    QuilloryCorvane& corvane;

    juce::OwnedArray<QuillorySlider> knobs;
    juce::OwnedArray<juce::Label> knobLabels;
    juce::Label reverbModeLabel, pitchModeLabel, colorModeLabel;
    juce::ComboBox reverbModeComboBox, pitchModeComboBox, colorModeComboBox;

    int hoveredControl = 0;
    int lastHoveredControl = 0;
    bool hintChanged = false;
    juce::String hintText;
    const juce::String defaultHintText;
    const juce::String versionText;

    struct ModeMenu
    {
        juce::Label& label;
        juce::ComboBox& box;
    };
    std::array<ModeMenu, 3> modeMenus();

    void createCaptions();
    void createKnobs();
    void createModeMenus();
    void showParameterValues();
    void updateHint();
    juce::AudioProcessorParameter& parameter (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuilloryCorvaneEditor)
};
