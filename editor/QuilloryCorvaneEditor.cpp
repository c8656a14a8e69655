/*
 * Builds the reverb's editor window and keeps its nine knobs and three mode menus in step with the
 * processor's parameters. Static tables supply ranges, texts and positions; the constructor turns
 * them into components, fills in the current values and then registers for change messages. Edits
 * run from a component through the listener callbacks to the host parameter as normalized values,
 * while processor changes come back through changeListenerCallback, which rereads every control
 * and the window size. Painting also works out which control the mouse is over, because the hint
 * text at the bottom is refreshed from there.
 */
#include "editor/QuilloryCorvaneEditor.h"

#include "CorvaneResources.h"
#include "engine/EngineParameter.h"
#include "processor/Identity.h"
#include "processor/QuilloryCorvane.h"
#include "processor/StateFormat.h"

namespace
{
// Knob i edits the parameter of index i. The callbacks and showParameterValues use the knob's
// position as the parameter index without any mapping.
constexpr int numKnobs = 9;

// Each knob's range is its parameter's plain range in the engine, so the knob shows the value the engine runs.
struct KnobSettings
{
    const char* caption;
    double minimum, maximum, interval;
    // Captions fade towards the middle knob, discs from left to right.
    juce::uint8 captionAlpha, discAlpha;
    // Serves both as the knob's tooltip and as the hint line. The one line break in each text fits
    // the two lines that paint allows.
    const char* hint;
};

// The order is the engine's parameter order, so moving an entry would attach its caption and range
// to a different parameter.
const std::array<KnobSettings, numKnobs> knobSettings { {
    { "mix", 0.0, 1.0, 0.01, 255, 255,
      "mix: controls the balance of the input signal with the reverb \nuse right mouse button to change knob behavior" },
    { "shift", -12.0, 12.0, 0.01, 238, 238,
      "shift: sets the amount of pitch shift in semitones \nuse right mouse button to change knob behavior" },
    { "feedback", 0.0, 1.0, 0.001, 220, 220,
      "feedback: controls gain of output signal fed back into reverb \nuse right mouse button to change knob behavior" },
    { "diffusion", 0.0, 0.99, 0.001, 202, 202,
      "diffusion: controls the initial echo density \nset diffusion to 0.618 for backwards reverb" },
    { "size", 0.0, 1.0, 0.01, 184, 184,
      "size: sets the relative room size of the reverb \nuse right mouse button to change knob behavior" },
    { "low cut", 10.0, 2000.0, 10.0, 202, 166,
      "low cut: controls gain of low frequencies in the reverb \nuse right mouse button to change knob behavior" },
    { "high cut", 100.0, 15000.0, 10.0, 220, 148,
      "high cut: controls gain of high frequencies in the reverb \nuse right mouse button to change knob behavior" },
    { "mod rate", 0.0, 5.0, 0.01, 238, 130,
      "mod rate: controls the chorusing rate within the reverb \nuse right mouse button to change knob behavior" },
    { "mod depth", 0.0, 1.0, 0.01, 255, 112,
      "mod depth: controls the depth of chorusing within the reverb \nuse right mouse button to change knob behavior" },
} };

struct ModeMenuSettings
{
    int parameterIndex;
    const char* labelText;
    int labelX, labelWidth;
    juce::Justification labelJustification;
    const char* boxName;
    int boxX, boxWidth;
    juce::Justification boxJustification;
    std::vector<const char*> items; // item id k is the mode of index k - 1
    const char* hint;
};

// Entry m describes the controls at position m of modeMenus(), so both lists must keep the same
// order. The number of items must also agree with the parameter's numModes in the engine table,
// because valueForItemId divides by that count.
const std::array<ModeMenuSettings, 3> modeMenuSettings { {
    { corvane::Parameter::reverbMode, "reverb mode: ", 20, 100, juce::Justification::centredLeft,
      "reverbModeComboBox", 113, 120, juce::Justification::centredLeft,
      { "mono", "bigStereo", "mediumStereo", "smallStereo" }, "reverb mode: selects the reverb algorithm to use" },
    { corvane::Parameter::shiftMode, "pitch mode: ", 250, 100, juce::Justification::centredRight,
      "pitchModeComboBox", 350, 130, juce::Justification::centredLeft,
      { "single", "dual", "singleReverse", "dualReverse", "bypass" }, "pitch mode: selects the pitch algorithm to use" },
    { corvane::Parameter::colorMode, "color mode: ", 535, 95, juce::Justification::centredRight,
      "colorModeComboBox", 600, 90, juce::Justification::centredRight,
      { "bright", "dark" }, "color mode: changes the brightness of the reverb" },
} };

// Positions are fixed pixels from the top left corner. The last knob starts at 10 + 75 * 8 = 610
// and ends at 675, inside the 694 pixel wide picture.
constexpr int knobRowX = 10, knobSpacing = 75;
constexpr int captionY = 75, captionWidth = 75, captionHeight = 20;
constexpr int knobY = 95, knobWidth = 65, knobHeight = 85;
constexpr int modeRowY = 195, modeRowHeight = 20;

const juce::Rectangle<int> pictureArea { 0, 0, 694, 300 };
const juce::Rectangle<int> hintArea { 20, 205, 580, 60 };
const juce::Rectangle<int> versionArea { 544, 235, 120, 30 };
const juce::Colour backgroundColour { 0xff466fb7 };
// The RGB of backgroundColour with alpha 0, so whatever is painted beneath a box shows through.
const juce::Colour transparentBoxColour { 0x00466fb7 };

// hoveredControl: knobs are 0..8, the menus 10..12.
constexpr int noControl = -1;
constexpr int firstMenuControl = 10;

int numModes (int parameterIndex)
{
    return corvane::parameterTable[(size_t) parameterIndex].numModes;
}
} // namespace

QuilloryCorvaneEditor::QuilloryCorvaneEditor (QuilloryCorvane& p)
    : juce::AudioProcessorEditor (p),
      corvane (p),
      versionText (juce::String ("version ") + identity::versionText)
{
    // The controls must exist before showParameterValues and before the listener is registered,
    // since both lead to code that indexes the knobs and menus.
    createCaptions();
    createKnobs();
    createModeMenus();
    showParameterValues();

    // The stored size arrives with the first change message.
    setSize (corvane::state::minUiWidth, corvane::state::minUiHeight);
    corvane.addChangeListener (this);
}

QuilloryCorvaneEditor::~QuilloryCorvaneEditor()
{
    // Without this the processor would keep a pointer to a deleted editor and call it with the
    // next change message.
    corvane.removeChangeListener (this);
}

// Pairs each menu's label and box as references to the members, so the returned array is a cheap
// temporary view and changes made through it reach the real components.
std::array<QuilloryCorvaneEditor::ModeMenu, 3> QuilloryCorvaneEditor::modeMenus()
{
    return { { { reverbModeLabel, reverbModeComboBox },
               { pitchModeLabel, pitchModeComboBox },
               { colorModeLabel, colorModeComboBox } } };
}

void QuilloryCorvaneEditor::createCaptions()
{
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* caption = knobLabels.add (new juce::Label ("hint", knobSettings[(size_t) i].caption));
        addAndMakeVisible (caption);
        caption->setFont (QuilloryCorvaneLookAndFeel::editorFont());
        caption->setJustificationType (juce::Justification::horizontallyCentred);
        caption->setColour (juce::Label::textColourId,
                            juce::Colours::black.withAlpha (knobSettings[(size_t) i].captionAlpha));
        // The 5 pixel shift centres the 75 pixel caption over the 65 pixel knob: for knob 0 the
        // caption spans 5 to 80 and the knob 10 to 75, both centred on 42.5.
        caption->setBounds (knobRowX + knobSpacing * i - 5, captionY, captionWidth, captionHeight);
    }
}

void QuilloryCorvaneEditor::createKnobs()
{
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& settings = knobSettings[(size_t) i];
        auto* knob = knobs.add (new QuillorySlider (juce::String (i)));
        addAndMakeVisible (knob);
        knob->setRange (settings.minimum, settings.maximum, settings.interval);
        knob->setTooltip (settings.hint);
        knob->addListener (this);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
        knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::white);
        knob->setColour (juce::Slider::rotarySliderOutlineColourId,
                         juce::Colours::black.withAlpha (settings.discAlpha));
        knob->setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
        knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentWhite);
        knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob->setColour (juce::Slider::textBoxHighlightColourId, juce::Colours::transparentWhite);
        // Enables JUCE's own right-click menu for the drag behaviour, which the hint texts refer
        // to.
        knob->setPopupMenuEnabled (true);
        knob->setBounds (knobRowX + knobSpacing * i, knobY, knobWidth, knobHeight);
    }
}

void QuilloryCorvaneEditor::createModeMenus()
{
    const auto menus = modeMenus();

    for (size_t m = 0; m < menus.size(); ++m)
    {
        const auto& settings = modeMenuSettings[m];
        auto& label = menus[m].label;
        auto& box = menus[m].box;

        label.setName ("hint");
        label.setText (settings.labelText, juce::dontSendNotification);
        addAndMakeVisible (label);
        label.setBounds (settings.labelX, modeRowY, settings.labelWidth, modeRowHeight);
        label.setFont (QuilloryCorvaneLookAndFeel::editorFont());
        label.setJustificationType (settings.labelJustification);
        label.setColour (juce::Label::textColourId, juce::Colours::black);

        box.setName (settings.boxName);
        addAndMakeVisible (box);
        box.setTooltip (settings.hint);
        box.setBounds (settings.boxX, modeRowY, settings.boxWidth, modeRowHeight);
        box.setJustificationType (settings.boxJustification);

        // Nothing of the box shows but its text: neither its frame, nor its arrow, nor the outline that marks
        // the keyboard focus, which the box keeps after its menu closes.
        for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                         juce::ComboBox::focusedOutlineColourId, juce::ComboBox::buttonColourId,
                         juce::ComboBox::arrowColourId })
            box.setColour (id, transparentBoxColour);

        box.setColour (juce::ComboBox::textColourId, juce::Colours::black);

        // Ids start at 1 because JUCE's ComboBox reserves 0 for "nothing selected"; hence the + 1
        // here and in itemIdForValue.
        for (size_t item = 0; item < settings.items.size(); ++item)
            box.addItem (settings.items[item], (int) item + 1);

        box.setTextWhenNothingSelected (settings.items.front());
        box.addListener (this);
    }
}

// Turns a normalized value into a menu id: the engine picks the mode index, counted from 0, and
// the id is one higher.
int QuilloryCorvaneEditor::itemIdForValue (int parameterIndex, float value)
{
    return corvane::modeIndexForValue (value, numModes (parameterIndex)) + 1;
}

// Gives the upper end of the mode's equal share of 0..1. With four modes, ids 1 to 4 become 0.25,
// 0.5, 0.75 and 1.0, so the first mode is not sent as 0.
float QuilloryCorvaneEditor::valueForItemId (int parameterIndex, int itemId)
{
    return (float) (itemId / (double) numModes (parameterIndex));
}

// The processor's values are atomic, so they are read without its callback lock and never hold up the audio.
void QuilloryCorvaneEditor::showParameterValues()
{
    for (int i = 0; i < numKnobs; ++i)
        knobs[i]->setNormalizedValue (corvane.getParameter (i));

    const auto menus = modeMenus();

    for (size_t m = 0; m < menus.size(); ++m)
    {
        const auto index = modeMenuSettings[m].parameterIndex;
        // Sent without notification, otherwise comboBoxChanged would report the processor's own
        // value back to the host as a user edit.
        menus[m].box.setSelectedId (itemIdForValue (index, corvane.getParameter (index)), juce::dontSendNotification);
    }
}

void QuilloryCorvaneEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showParameterValues();

    // A restored state may carry any size; only one the window can sensibly take is applied.
    using namespace corvane::state;
    setSize (juce::jlimit (minUiWidth, maxUiSize, corvane.uiWidth.load()),
             juce::jlimit (minUiHeight, maxUiSize, corvane.uiHeight.load()));
}

// The index must be valid: JUCE's array returns null for one out of range, and the result is
// dereferenced unchecked. Callers pass a knob position already tested to be >= 0 or an index from
// modeMenuSettings.
juce::AudioProcessorParameter& QuilloryCorvaneEditor::parameter (int index) const
{
    return *corvane.getParameters()[index];
}

void QuilloryCorvaneEditor::sliderValueChanged (juce::Slider* slider)
{
    // A slider that is not one of the knobs yields index -1 and is ignored. The host expects 0..1,
    // so the normalized value is sent, not the plain one that the knob displays.
    if (const auto index = knobs.indexOf (dynamic_cast<QuillorySlider*> (slider)); index >= 0)
        parameter (index).setValueNotifyingHost ((float) knobs[index]->getNormalizedValue());
}

// Opens the gesture that sliderDragEnded closes, so the host can treat all value changes of one
// drag as a single edit.
void QuilloryCorvaneEditor::sliderDragStarted (juce::Slider* slider)
{
    if (const auto index = knobs.indexOf (dynamic_cast<QuillorySlider*> (slider)); index >= 0)
        parameter (index).beginChangeGesture();
}

void QuilloryCorvaneEditor::sliderDragEnded (juce::Slider* slider)
{
    if (const auto index = knobs.indexOf (dynamic_cast<QuillorySlider*> (slider)); index >= 0)
        parameter (index).endChangeGesture();
}

// Finds the menu by the box's address. A menu choice has no drag, so the single value change is
// wrapped in its own begin and end gesture.
void QuilloryCorvaneEditor::comboBoxChanged (juce::ComboBox* box)
{
    const auto menus = modeMenus();

    for (size_t m = 0; m < menus.size(); ++m)
    {
        if (&menus[m].box != box)
            continue;

        const auto index = modeMenuSettings[m].parameterIndex;
        auto& target = parameter (index);
        target.beginChangeGesture();
        target.setValueNotifyingHost (valueForItemId (index, box->getSelectedId()));
        target.endChangeGesture();
    }
}

// Recomputes the hint from the current mouse position, starting from the default text for when no
// control is hovered. Menus are tested after knobs, so a menu would win if both matched.
void QuilloryCorvaneEditor::updateHint()
{
    hintText = defaultHintText;
    hoveredControl = noControl;

    // Passing false leaves out child components, so the mouse over a knob's value box does not
    // count as over the knob.
    for (int i = 0; i < numKnobs; ++i)
        if (knobs[i]->isMouseOver (false))
        {
            hintText = knobs[i]->getTooltip();
            hoveredControl = i;
        }

    const auto menus = modeMenus();

    // A box's own text label covers all of it but its arrow, so the box counts together with its children.
    for (size_t m = 0; m < menus.size(); ++m)
        if (menus[m].box.isMouseOver (true))
        {
            hintText = menus[m].box.getTooltip();
            hoveredControl = firstMenuControl + (int) m;
        }

    // True only on the first call after the hovered control changes. Going from knob 2 to the
    // second menu compares 11 with 2; the next call compares 11 with 11 and gives false.
    hintChanged = hoveredControl != lastHoveredControl;
    lastHoveredControl = hoveredControl;
}

void QuilloryCorvaneEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    // Opaque, so the picture is drawn at full opacity.
    g.setColour (juce::Colours::black);
    // The cache keeps the decoded image between calls, so frequent repaints need not decode the
    // PNG each time.
    const auto picture = juce::ImageCache::getFromMemory (CorvaneResources::background_png,
                                                          CorvaneResources::background_pngSize);
    // Source and destination are the same rectangle, so the picture is drawn unscaled; in a larger
    // window the background colour fills the rest.
    g.drawImage (picture, pictureArea.getX(), pictureArea.getY(), pictureArea.getWidth(), pictureArea.getHeight(),
                 pictureArea.getX(), pictureArea.getY(), pictureArea.getWidth(), pictureArea.getHeight());

    g.setColour (juce::Colours::white);
    g.setFont (QuilloryCorvaneLookAndFeel::editorFont());

    // The editor gets no mouse events of its own: the knobs and menus repaint themselves, and so this, as the
    // mouse enters or leaves them.
    updateHint();
    g.drawFittedText (hintText, hintArea, juce::Justification::bottomLeft, 2, 1.0f);

    // A paint triggered by a knob or menu may be clipped to that control, leaving the old hint on
    // screen, so the hint area is requested separately. That second paint finds hintChanged false,
    // which ends the cycle.
    if (hintChanged)
        repaint (hintArea);

    g.drawFittedText (versionText, versionArea, juce::Justification::bottomRight, 1, 1.0f);
}
