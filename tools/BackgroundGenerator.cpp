// Draws the editor's background picture: a vertical gradient from white to a light bluish grey, with the
// plug-in's name lettered across the top in the embedded typeface, written as a PNG.
//
// Usage: corvane-background-generator <typeface file> <output file>
//
// The editor draws only the top 300 rows; the rows below continue the gradient so that the picture still reads
// as one surface if it is ever shown taller.

#include <juce_graphics/juce_graphics.h>

#include "tools/GeneratorIo.h"

namespace
{
constexpr int width = 694;
constexpr int height = 349;

// The gradient runs from white in row 0 to this colour in the last row the editor shows.
constexpr int lastShownRow = 299;
const juce::Colour lastShownRowColour { 177, 180, 186 };

constexpr const char* lettering = "QUILLORY CORVANE";
const juce::Rectangle<float> letteringArea { 19.0f, 22.0f, 650.0f, 33.0f };
const juce::Colour letteringColour { 0xff466fb7 };

juce::uint8 gradientChannel (juce::uint8 bottom, int row)
{
    const auto value = 255.0 + (bottom - 255.0) * row / lastShownRow;
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (value));
}

void drawGradient (juce::Image& image)
{
    for (int row = 0; row < height; ++row)
    {
        const juce::Colour colour { gradientChannel (lastShownRowColour.getRed(), row),
                                    gradientChannel (lastShownRowColour.getGreen(), row),
                                    gradientChannel (lastShownRowColour.getBlue(), row) };

        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, row, colour);
    }
}

// The name set in the typeface at unit height, its letters spread apart evenly so that, scaled to the height of
// the lettering area, its ink spans exactly the area's width.
juce::Path letteringPath (juce::Typeface& typeface)
{
    const juce::String text { lettering };

    auto layout = [&] (float tracking) {
        juce::Path path;
        float x = 0.0f;

        for (auto c : juce::Array<juce::juce_wchar> (text.toUTF32().getAddress(), text.length()))
        {
            juce::Path glyph;
            typeface.getOutlineForGlyph ((int) c, glyph);
            path.addPath (glyph, juce::AffineTransform::translation (x, 0.0f));
            x += typeface.getStringWidth (juce::String::charToString (c)) + tracking;
        }

        return path;
    };

    const auto natural = layout (0.0f).getBounds();
    const auto scale = letteringArea.getHeight() / natural.getHeight();
    const auto tracking = (letteringArea.getWidth() / scale - natural.getWidth()) / (float) (text.length() - 1);
    return layout (tracking);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
        return generator::fail ("usage: corvane-background-generator <typeface file> <output file>");

    juce::FileInputStream typefaceStream { generator::argumentFile (argv[1]) };

    if (! typefaceStream.openedOk())
        return generator::fail ("cannot read the typeface " + juce::String (argv[1]));

    juce::CustomTypeface typeface { typefaceStream };

    juce::Image image { juce::Image::RGB, width, height, false, juce::SoftwareImageType() };
    drawGradient (image);

    const auto path = letteringPath (typeface);
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (path.getBounds(), letteringArea);
    juce::Graphics g { image };
    g.setColour (letteringColour);
    g.fillPath (path, placement);

    return generator::writeFile (generator::argumentFile (argv[2]),
                                 [&] (juce::OutputStream& stream) { return juce::PNGImageFormat().writeImageToStream (image, stream); });
}
