/*
 * Checks the embedded typeface and background picture as data, without building an editor. The
 * typeface is unpacked and read in stream order into a plain structure, so that glyph widths,
 * outline commands and the kerning count can be examined one by one. The picture is decoded and
 * examined pixel by pixel for its size, its gradient and the area of its lettering.
 */
#include "CorvaneResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

namespace
{
// The typeface stream read field by field, as CustomTypeface reads it, keeping what its constructor hides.
struct SerialisedTypeface
{
    juce::String name;
    // These flags and the kerning count start at values the test rejects, so a field that is never
    // read cannot pass by chance.
    bool bold = true, italic = true;
    float ascent = 0.0f;
    int defaultCharacter = 0;
    std::vector<int> characters;
    std::vector<float> advances;
    std::vector<std::set<char>> commands;
    std::vector<bool> outlineStartsWithNonZeroWinding;
    int kerningPairs = -1;
};

// Reads one outline up to its 'e' marker and returns which commands occur in it, leaving the
// stream at the next field. The winding flag is set only if 'n' is the very first command.
std::set<char> readPathCommands (juce::InputStream& in, bool& startsWithNonZero)
{
    std::set<char> commands;
    startsWithNonZero = false;

    for (bool first = true; ! in.isExhausted(); first = false)
    {
        const auto command = (char) in.readByte();
        startsWithNonZero = startsWithNonZero || (first && command == 'n');

        if (command == 'e')
            break;

        commands.insert (command);
        // Moves and lines carry one point, quadratics two and cubics three, at two floats a point.
        // Skipping a wrong number would make coordinate bytes pass for commands and shift
        // everything after them.
        const int floats = command == 'm' || command == 'l' ? 2 : command == 'q' ? 4 : command == 'b' ? 6 : 0;

        for (int i = 0; i < floats; ++i)
            in.readFloat();
    }

    // The winding marker draws nothing; without it an empty set means a glyph without an outline.
    commands.erase ('n');
    return commands;
}

SerialisedTypeface readEmbeddedTypeface()
{
    // With false the stream reads the embedded bytes in place and makes no copy. It is declared
    // before the decompressor, which refers to it.
    juce::MemoryInputStream raw { CorvaneResources::FuturaTypeface_bin,
                                  (size_t) CorvaneResources::FuturaTypeface_binSize, false };
    juce::GZIPDecompressorInputStream in { raw };
    SerialisedTypeface t;
    t.name = in.readString();
    t.bold = in.readBool();
    t.italic = in.readBool();
    t.ascent = in.readFloat();
    t.defaultCharacter = (juce::uint16) in.readShort();

    const auto glyphs = in.readInt();

    for (int i = 0; i < glyphs && ! in.isExhausted(); ++i)
    {
        // readShort is signed; the cast keeps codes from 0x8000 up positive.
        t.characters.push_back ((juce::uint16) in.readShort());
        t.advances.push_back (in.readFloat());
        bool nonZero = false;
        t.commands.push_back (readPathCommands (in, nonZero));
        t.outlineStartsWithNonZeroWinding.push_back (nonZero);
    }

    t.kerningPairs = in.readInt();
    return t;
}
} // namespace

TEST (EmbeddedTypeface, IsARegularFuturaWithOneGlyphPerCharacterFrom1To255AndNoKerning)
{
    const auto data = static_cast<const juce::uint8*> (static_cast<const void*> (CorvaneResources::FuturaTypeface_bin));
    ASSERT_GT (CorvaneResources::FuturaTypeface_binSize, 2);
    EXPECT_EQ (data[0], 0x78); // zlib, not gzip
    EXPECT_EQ (data[1], 0x9c);

    const auto t = readEmbeddedTypeface();
    EXPECT_EQ (t.name, "Futura");
    EXPECT_FALSE (t.bold);
    EXPECT_FALSE (t.italic);
    EXPECT_NEAR (t.ascent, 0.8f, 0.1f);
    EXPECT_EQ (t.defaultCharacter, ' ');
    // An assertion that stops the test, because the loop below indexes up to element 254.
    ASSERT_EQ (t.characters.size(), 255u);
    EXPECT_EQ (t.kerningPairs, 0);

    for (int i = 0; i < 255; ++i)
    {
        SCOPED_TRACE (i + 1);
        EXPECT_EQ (t.characters[(size_t) i], i + 1);
        EXPECT_TRUE (t.outlineStartsWithNonZeroWinding[(size_t) i]);

        // Move, line, cubic and close are the commands allowed; a quadratic 'q' fails here.
        for (auto command : t.commands[(size_t) i])
            EXPECT_NE (std::string ("mlbc").find (command), std::string::npos) << command;
    }
}

// Characters the font has no glyph for (the control characters, 0x7f..0x9f) take no room and draw nothing,
// rather than showing the font's placeholder box.
TEST (EmbeddedTypeface, CharactersWithoutAGlyphAreEmptyAndTakeNoRoom)
{
    const auto t = readEmbeddedTypeface();
    ASSERT_EQ (t.characters.size(), 255u);

    for (int c : { 0x01, 0x0a, 0x1f, 0x7f, 0x80, 0x9f })
    {
        SCOPED_TRACE (c);
        // The glyphs start at character 1, so a character's data sits at its code minus one.
        EXPECT_EQ (t.advances[(size_t) c - 1], 0.0f);
        EXPECT_TRUE (t.commands[(size_t) c - 1].empty());
    }

    // The counterpart: ordinary characters, one of them above 127, need both width and outline, or
    // a font that is blank throughout would pass.
    for (int c : { (int) 'A', (int) 'g', (int) '0', 0xe9 })
    {
        SCOPED_TRACE (c);
        EXPECT_GT (t.advances[(size_t) c - 1], 0.0f);
        EXPECT_FALSE (t.commands[(size_t) c - 1].empty());
    }

    // The space is the mixed case, with width but no outline.
    EXPECT_GT (t.advances[' ' - 1], 0.0f);
    EXPECT_TRUE (t.commands[' ' - 1].empty());
}

namespace
{
juce::Image loadBackground()
{
    // Decoded from the embedded data's own size, never a written-in length.
    return juce::ImageFileFormat::loadFrom (CorvaneResources::background_png,
                                            (size_t) CorvaneResources::background_pngSize);
}

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true);
}
} // namespace

TEST (EmbeddedBackground, IsA694By349PngFadingFromWhiteToBluishGreyByRow299)
{
    const auto image = loadBackground();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 694);
    EXPECT_EQ (image.getHeight(), 349);

    expectColourNear (image.getPixelAt (0, 0), juce::Colours::white, 0);
    expectColourNear (image.getPixelAt (693, 299), juce::Colour (177, 180, 186), 1);

    // Column 0 lies left of the lettering and shows the gradient alone. Neighbouring rows may be
    // equally bright, but none may be brighter than the row above it.
    for (int row = 1; row < 349; ++row)
        EXPECT_LT (image.getPixelAt (0, row).getBrightness(), image.getPixelAt (0, row - 1).getBrightness() + 1e-6f);
}

// The name's ink covers exactly rows 22..54 and columns 19..668; everything else is the row's gradient colour.
TEST (EmbeddedBackground, LetteringFillsItsAreaAndNothingElse)
{
    const auto image = loadBackground();
    ASSERT_TRUE (image.isValid());
    juce::Rectangle<int> ink;

    // Column 0 gives each row's plain colour, and each pixel that differs from it widens the
    // rectangle. Columns 19 to 668 make a width of 650, rows 22 to 54 a height of 33.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != image.getPixelAt (0, y))
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    EXPECT_EQ (ink, juce::Rectangle<int> (19, 22, 650, 33));
}
