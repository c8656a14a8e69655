#include "editor/QuilloryCorvaneLookAndFeel.h"

#include "CorvaneResources.h"

namespace
{
// JUCE 7's Colour::withAlpha (float) rounds alpha x 255, which would turn 0.7 into 178; the window's greys
// carry 179, so the byte is given directly.
constexpr juce::uint8 seventyPercentAlpha = 179;

const juce::Colour translucentGrey = juce::Colours::grey.withAlpha (seventyPercentAlpha);

juce::Typeface::Ptr loadEmbeddedTypeface()
{
    // False makes the stream read the embedded bytes in place instead of copying them.
    juce::MemoryInputStream stream { CorvaneResources::FuturaTypeface_bin,
                                     (size_t) CorvaneResources::FuturaTypeface_binSize, false };
    // Expects JUCE's own serialized typeface format, not a TrueType file. The constructor reads
    // everything it needs, so the stream may end with this function.
    return new juce::CustomTypeface (stream);
}
} // namespace

QuilloryCorvaneLookAndFeel::QuilloryCorvaneLookAndFeel()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffccccff));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffbbbbff));
    setColour (juce::ComboBox::outlineColourId, translucentGrey);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::white);
    setColour (juce::Slider::backgroundColourId, juce::Colours::white);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00466fb7));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xffaaaaee));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, translucentGrey);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffccccff));

    // Only LookAndFeel's own getTypefaceForFont reads this name, and it is replaced here; setting it still
    // empties JUCE's typeface cache of fonts resolved before this look-and-feel existed.
    setDefaultSansSerifTypefaceName ("Monaco");

    typeface = loadEmbeddedTypeface();
}

QuilloryCorvaneLookAndFeel::~QuilloryCorvaneLookAndFeel() = default;

// Ignores the requested font's name and style, so bold or italic requests get this same typeface
// too.
juce::Typeface::Ptr QuilloryCorvaneLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return typeface;
}

// Draws nothing, so a text button shows only its text, whether hovered or pressed.
void QuilloryCorvaneLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void QuilloryCorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (editorFont());
    g.setColour (juce::Colours::black);
    // Text that is too wide is squeezed to no less than 70 % of its width before it is cut short.
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centredLeft, 1, 0.7f);
}

// JUCE shades a pressed combo-box button by laying black or white over the button's colour, which shows even
// where that colour is fully transparent; a button that is not drawn stays undrawn while pressed.
void QuilloryCorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                               int buttonX, int buttonY, int buttonWidth, int buttonHeight,
                                               juce::ComboBox& box)
{
    const bool buttonShows = ! box.findColour (juce::ComboBox::buttonColourId).isTransparent();
    LookAndFeel_V2::drawComboBox (g, width, height, isButtonDown && buttonShows, buttonX, buttonY, buttonWidth,
                                  buttonHeight, box);
}

juce::Font QuilloryCorvaneLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return editorFont();
}

void QuilloryCorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPosition, float rotaryStartAngle,
                                                   float rotaryEndAngle, juce::Slider& slider)
{
    // The smaller side decides, less a 2-pixel margin: a 65 by 65 area gives 32 - 2 = 30.
    const float radius = (float) juce::jmin (width / 2, height / 2) - 2.0f;
    const float centreX = (float) x + (float) width * 0.5f;
    const float centreY = (float) y + (float) height * 0.5f;
    const float side = radius * 2.0f;
    // Position 0 gives the start angle and 1 the end angle, with a straight line between them.
    const float angle = rotaryStartAngle + sliderPosition * (rotaryEndAngle - rotaryStartAngle);
    const bool hovered = slider.isMouseOverOrDragging() && slider.isEnabled();

    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.fillEllipse (centreX - radius, centreY - radius, side, side);

    if (slider.isEnabled())
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId)
                         .withAlpha (hovered ? (juce::uint8) 255 : seventyPercentAlpha));
    else
        g.setColour (juce::Colour (0x80808080));

    // The pointer is built around the origin, pointing up, then rotated and only then moved to the
    // centre; moved first, it would swing around the component's corner. With radius 30 it runs
    // from 21 to 30 and is 4.8 thick.
    juce::Path pointer;
    pointer.addLineSegment (juce::Line<float> (0.0f, -radius * 0.7f, 0.0f, -radius), side * 0.08f);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
}

namespace
{
QuilloryCorvaneLookAndFeel* sharedInstance = nullptr;
int sharedHolders = 0;
} // namespace

SharedLookAndFeel::SharedLookAndFeel()
{
    // Only the step from 0 to 1 creates the instance; later holders reuse it.
    if (sharedHolders++ == 0)
        sharedInstance = new QuilloryCorvaneLookAndFeel();

    // Every new editor installs it again, in case something else of the process replaced the default.
    juce::LookAndFeel::setDefaultLookAndFeel (sharedInstance);
}

SharedLookAndFeel::~SharedLookAndFeel()
{
    if (--sharedHolders > 0)
        return;

    // The default is cleared before the deletion, so JUCE doesn't keep a pointer to a deleted
    // object. The exchange leaves null behind, and a later first holder creates a new instance.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    delete std::exchange (sharedInstance, nullptr);
    // Fonts resolved while it was the default would otherwise keep handing out the embedded typeface.
    juce::Typeface::clearTypefaceCache();
}

// The pointer is valid here because the holder being asked keeps the count above 0.
QuilloryCorvaneLookAndFeel& SharedLookAndFeel::get() const
{
    return *sharedInstance;
}

int SharedLookAndFeel::holderCount()
{
    return sharedHolders;
}
