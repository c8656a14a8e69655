/*
 * Draws the look and feel's controls into in-memory ARGB images and reads single pixels back, so
 * position, colour and alpha are checked as numbers; fonts are checked by typeface identity and
 * measured width. The fixtures hold a SharedLookAndFeel for the whole test, and the drawing tests
 * call its draw methods directly instead of painting a component. The lifetime test stands outside
 * the fixtures because it has to start with no holder at all.
 */
#include "editor/QuilloryCorvaneLookAndFeel.h"

#include "GuiTest.h"

namespace
{
// The base class's JUCE initialiser is built before shared and destroyed after it, so the look and
// feel never exists without JUCE running.
class LookAndFeelTest : public GuiTest
{
protected:
    SharedLookAndFeel shared;
    // Bound from shared, so it must stay declared after it.
    QuilloryCorvaneLookAndFeel& lookAndFeel = shared.get();

    // A raw pointer, so that the tests compare identity: two typefaces with equal names would
    // still differ.
    juce::Typeface* embedded() { return lookAndFeel.getTypefaceForFont (juce::Font()).get(); }
};

juce::Font::FontStyleFlags styles[] = { juce::Font::plain, juce::Font::bold, juce::Font::italic };
} // namespace

TEST_F (LookAndFeelTest, EveryFontNameAndStyleResolvesToTheEmbeddedTypeface)
{
    ASSERT_NE (embedded(), nullptr);
    EXPECT_EQ (embedded()->getName(), "Futura");
    EXPECT_EQ (embedded()->getStyle(), "Regular");
    // Ascent and descent are fractions of the font height and have to add up to exactly one line.
    EXPECT_FLOAT_EQ (embedded()->getDescent(), 1.0f - embedded()->getAscent());

    // The names cover JUCE's own placeholder for the default sans-serif font and one that no
    // system should have. With three styles each that makes twelve fonts, all of which must return
    // the very same typeface object.
    for (const auto& name : { juce::String ("FuturaTf"), juce::Font::getDefaultSansSerifFontName(),
                              juce::String ("Monaco"), juce::String ("No Such Typeface 7c1f") })
        for (auto style : styles)
            EXPECT_EQ (juce::Font (name, 18.0f, style).getTypefacePtr().get(), embedded()) << name << " " << style;

    juce::ComboBox box;
    EXPECT_EQ (lookAndFeel.getComboBoxFont (box), QuilloryCorvaneLookAndFeel::editorFont());
}

// A character without a glyph, below 256 or above, is laid out as if it were absent.
TEST_F (LookAndFeelTest, CharactersWithoutGlyphsTakeNoWidthAndNoInk)
{
    const auto font = QuilloryCorvaneLookAndFeel::editorFont();
    const auto plainWidth = font.getStringWidthFloat ("ab");
    EXPECT_GT (plainWidth, 0.0f);

    // The first literal is split because \x01b would be read as one hex escape. 0x85 (133) lies
    // below 256 and 0x416 (1046) above.
    for (const auto& text : { juce::String ("a\x01" "b"), juce::String ("a") + juce::String::charToString (0x416) + "b",
                              juce::String ("a") + juce::String::charToString (0x85) + "b" })
        EXPECT_FLOAT_EQ (font.getStringWidthFloat (text), plainWidth);

    // Zero width alone would not rule out a drawn placeholder box, so the outline must be empty
    // too.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (0x416), 0.0f, 20.0f);
    juce::Path ink;
    glyphs.createPath (ink);
    EXPECT_TRUE (ink.isEmpty());
}

// The window's texts must fit their areas in this typeface at the editor's height.
TEST_F (LookAndFeelTest, TheWindowsLongestTextsFitTheirAreas)
{
    const auto font = QuilloryCorvaneLookAndFeel::editorFont();
    // A label keeps 5 pixels free on its left and right, which leaves 90 of 100 pixels for the
    // text, or 85 of 95.
    const auto labelBorder = 2 * 5;

    EXPECT_LE (font.getStringWidthFloat ("version 1.0.3dot5"), 120.0f);
    EXPECT_LE (font.getStringWidthFloat ("reverb mode: "), 100.0f - labelBorder);
    EXPECT_LE (font.getStringWidthFloat ("pitch mode: "), 100.0f - labelBorder);
    EXPECT_LE (font.getStringWidthFloat ("color mode: "), 95.0f - labelBorder);
}

// The values are ARGB with alpha first: 0xb3 is 179 of 255. A colour with alpha 00 still carries
// its red, green and blue, so it is compared in full and does not equal transparent black.
TEST_F (LookAndFeelTest, ColourTableCarriesTheExactAlphaBytes)
{
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId).getARGB(), 0xb3808080u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xb3808080u);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0x00466fb7u);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffccccffu);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::buttonColourId).getARGB(), 0xffbbbbffu);
    EXPECT_EQ (lookAndFeel.findColour (juce::ProgressBar::foregroundColourId).getARGB(), 0xffaaaaeeu);
}

namespace
{
struct KnobCase
{
    // Becomes the suffix of the test's name, so it may hold only letters and digits.
    const char* name;
    int width, height;
    float position;
    // Where the pointer bar's middle lies, 25.5 % of the way in from the disc's edge on a radius.
    juce::Point<int> pointerPixel;
};

// LookAndFeelTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class KnobDrawing : public LookAndFeelTest, public ::testing::WithParamInterface<KnobCase>
{
protected:
    juce::Slider knob;
    juce::Image image;

    // Renders the current case. The fill's alpha of 40 differs on purpose from the 179 the bar
    // must have, so a bar that kept the fill's own alpha would come out far too dark.
    void draw()
    {
        const auto& c = GetParam();
        knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::black);
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::white.withAlpha ((juce::uint8) 40));
        image = juce::Image (juce::Image::ARGB, c.width, c.height, true);
        juce::Graphics g (image);
        const auto angles = knob.getRotaryParameters();
        lookAndFeel.drawRotarySlider (g, 0, 0, c.width, c.height, c.position, angles.startAngleRadians,
                                      angles.endAngleRadians, knob);
    }
};
} // namespace

// The disc is the outline colour; the bar is the fill colour with alpha 179 whatever the fill's own alpha,
// turning clockwise from lower left (position 0) through straight up (0.5) to lower right (1).
TEST_P (KnobDrawing, DrawsADiscWithAPointerBarAtTheSliderPosition)
{
    draw();
    const auto& c = GetParam();
    // For 65 by 65 this gives 32 - 2 = 30; for 65 by 60 the shorter side decides, 30 - 2 = 28.
    const int radius = std::min (c.width / 2, c.height / 2) - 2;
    const juce::Point<int> centre { c.width / 2, c.height / 2 };

    const auto bar = image.getPixelAt (c.pointerPixel.x, c.pointerPixel.y);
    EXPECT_EQ (bar.getAlpha(), 255);
    // White at alpha 179 over the opaque black disc leaves 179 in each channel.
    EXPECT_NEAR (bar.getRed(), 179, 2) << bar.toDisplayString (true);

    EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // Row 0 in both sizes: 32 - 30 - 2 and 30 - 28 - 2. The disc must end before it.
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y - radius - 2).getAlpha(), 0);

    // The bar is the only light ink: mirrored through the centre there is none.
    const auto opposite = centre * 2 - c.pointerPixel;
    // For the lower left case, (17, 53) mirrors to (47, 11).
    EXPECT_EQ (image.getPixelAt (opposite.x, opposite.y).getARGB(), 0xff000000u);
}

INSTANTIATE_TEST_SUITE_P (Positions, KnobDrawing,
                          ::testing::Values (KnobCase { "up", 65, 65, 0.5f, { 32, 7 } },
                                             KnobCase { "lowerLeft", 65, 65, 0.0f, { 17, 53 } },
                                             KnobCase { "lowerRight", 65, 65, 1.0f, { 47, 53 } },
                                             KnobCase { "nonSquare", 65, 60, 0.5f, { 32, 6 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LookAndFeelTest, DisabledKnobDrawsItsBarHalfGrey)
{
    juce::Slider knob;
    knob.setEnabled (false);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentBlack);
    juce::Image image (juce::Image::ARGB, 65, 65, true);
    {
        juce::Graphics g (image);
        // The angles run clockwise from the top. Position 0.5 gives 3.770 + 0.5 * 5.027 = 6.283, a
        // full turn, so the bar points straight up. With a transparent outline no disc lies
        // beneath it, and its own alpha can be read.
        lookAndFeel.drawRotarySlider (g, 0, 0, 65, 65, 0.5f, 3.7699115f, 8.796459f, knob);
    }
    const auto bar = image.getPixelAt (32, 7);
    EXPECT_NEAR (bar.getAlpha(), 0x80, 1);
    EXPECT_NEAR (bar.getRed(), 0x80, 2);
    EXPECT_NEAR (bar.getBlue(), 0x80, 2);
}

TEST_F (LookAndFeelTest, ButtonsShowOnlyBlackLeftAlignedText)
{
    juce::TextButton button ("I");
    button.setSize (80, 20);
    // Red is set as the text colour and passed as the background below, so use of either would
    // show up as a pixel that is not black.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    juce::Image image (juce::Image::ARGB, 80, 20, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, true, true);
        lookAndFeel.drawButtonText (g, button, true, true);
    }

    juce::Rectangle<int> ink;

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            if (auto p = image.getPixelAt (x, y); p.getAlpha() > 0)
            {
                EXPECT_EQ (p.getRed() | p.getGreen() | p.getBlue(), 0) << x << "," << y;
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            }

    // A button that drew nothing would pass the colour loop, and an empty rectangle's left edge of
    // 0 would pass the next check.
    ASSERT_FALSE (ink.isEmpty());
    // Centred text would start near the middle of the 80 pixels.
    EXPECT_LT (ink.getX(), 8);
    EXPECT_NEAR (ink.getCentreY(), 10, 3);
}

// A pressed combo box shades its button, unless the button is transparent: then it stays unseen.
TEST_F (LookAndFeelTest, APressedComboBoxShadesOnlyAButtonThatShows)
{
    // Returns the pixel at the middle of the button area, which spans x 100 to 120. The other
    // colours are transparent, so an arrow or background cannot hide or imitate the button's
    // shade.
    const auto draw = [this] (juce::Colour buttonColour, bool pressed) {
        juce::ComboBox box;
        box.setSize (120, 20);
        for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                         juce::ComboBox::arrowColourId })
            box.setColour (id, juce::Colours::transparentBlack);

        box.setColour (juce::ComboBox::buttonColourId, buttonColour);
        juce::Image image (juce::Image::ARGB, 120, 20, true);
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 120, 20, pressed, 100, 0, 20, 20, box);
        return image.getPixelAt (110, 10);
    };

    EXPECT_NE (draw (juce::Colour (0xffbbbbff), true), draw (juce::Colour (0xffbbbbff), false));
    EXPECT_EQ (draw (juce::Colour (0x00466fb7), true), draw (juce::Colour (0x00466fb7), false));
    // Equal pixels could still both be tinted, so the alpha is checked as well.
    EXPECT_EQ (draw (juce::Colour (0x00466fb7), true).getAlpha(), 0);
}

// A fixture would already hold one reference, and the count could not start at 0.
TEST (SharedLookAndFeelLifetime, SharedWhileAnyHolderLivesThenRemovedAsDefaultAndFreed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ASSERT_EQ (SharedLookAndFeel::holderCount(), 0);
    {
        SharedLookAndFeel first;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get());
        {
            SharedLookAndFeel second;
            EXPECT_EQ (&second.get(), &first.get());
            EXPECT_EQ (SharedLookAndFeel::holderCount(), 2);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get());
    }
    EXPECT_EQ (SharedLookAndFeel::holderCount(), 0);
    // Asking for the default again yields some other look and feel. Its type is tested, not its
    // address, since a freed address can be reused.
    EXPECT_EQ (dynamic_cast<QuilloryCorvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // The name that leads to the embedded typeface while a holder lives must lead elsewhere
    // afterwards.
    EXPECT_NE (juce::Font ("FuturaTf", 18.0f, juce::Font::plain).getTypefacePtr()->getName(), "Futura");
}
