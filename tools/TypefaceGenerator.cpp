// Serialises a TrueType or OpenType font into the editor's embedded typeface: JUCE's CustomTypeface stream,
// zlib-compressed, with one glyph for each character 1..255 and no kerning pairs.
//
// Usage: corvane-typeface-generator <font file> <output file>
//
// Outlines are scaled the way JUCE scales a FreeType face (by ascender minus descender, not per em), so text set
// at a given height is as wide here as it would be with the font itself. Quadratic segments are raised to cubic
// ones, which keeps the stream to the commands m, l, b, c and e. A character the font has no glyph for gets an
// empty outline and no advance, so it takes no room, rather than the font's placeholder box.

#include <juce_graphics/juce_graphics.h>

#include "tools/GeneratorIo.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H


namespace
{
constexpr const char* typefaceName = "Futura";
constexpr juce::juce_wchar firstCharacter = 1;
constexpr juce::juce_wchar lastCharacter = 255;

struct OutlineBuilder
{
    juce::Path path;
    float scale;
    juce::Point<float> current;

    juce::Point<float> toPoint (const FT_Vector* v) const
    {
        return { (float) v->x * scale, -(float) v->y * scale };
    }

    static int moveTo (const FT_Vector* to, void* user)
    {
        auto& b = *static_cast<OutlineBuilder*> (user);

        if (! b.path.isEmpty())
            b.path.closeSubPath();

        b.current = b.toPoint (to);
        b.path.startNewSubPath (b.current);
        return 0;
    }

    static int lineTo (const FT_Vector* to, void* user)
    {
        auto& b = *static_cast<OutlineBuilder*> (user);
        b.current = b.toPoint (to);
        b.path.lineTo (b.current);
        return 0;
    }

    // A quadratic segment is exactly the cubic whose control points lie two thirds of the way to its own.
    static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& b = *static_cast<OutlineBuilder*> (user);
        const auto q = b.toPoint (control);
        const auto end = b.toPoint (to);
        const auto c1 = b.current + (q - b.current) * (2.0f / 3.0f);
        const auto c2 = end + (q - end) * (2.0f / 3.0f);
        b.path.cubicTo (c1, c2, end);
        b.current = end;
        return 0;
    }

    static int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto& b = *static_cast<OutlineBuilder*> (user);
        b.current = b.toPoint (to);
        b.path.cubicTo (b.toPoint (c1), b.toPoint (c2), b.current);
        return 0;
    }
};

struct Glyph
{
    juce::Path outline;
    float advance = 0.0f;
};

class FontFile
{
public:
    explicit FontFile (const juce::File& file)
    {
        if (FT_Init_FreeType (&library) != 0)
            return;

        if (FT_New_Face (library, file.getFullPathName().toRawUTF8(), 0, &face) != 0)
            face = nullptr;
    }

    ~FontFile()
    {
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FontFile (const FontFile&) = delete;
    FontFile& operator= (const FontFile&) = delete;

    bool isOpen() const { return face != nullptr; }

    float heightScale() const { return 1.0f / (float) (face->ascender - face->descender); }
    float ascent() const { return (float) face->ascender * heightScale(); }

    Glyph glyphFor (juce::juce_wchar character) const
    {
        Glyph glyph;
        const auto index = FT_Get_Char_Index (face, (FT_ULong) character);

        if (index == 0
            || FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return glyph;

        OutlineBuilder builder { {}, heightScale(), {} };
        FT_Outline_Funcs funcs {};
        funcs.move_to = OutlineBuilder::moveTo;
        funcs.line_to = OutlineBuilder::lineTo;
        funcs.conic_to = OutlineBuilder::conicTo;
        funcs.cubic_to = OutlineBuilder::cubicTo;

        if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &builder) != 0)
            return glyph;

        if (! builder.path.isEmpty())
            builder.path.closeSubPath();

        glyph.outline = builder.path;
        glyph.advance = (float) face->glyph->metrics.horiAdvance * heightScale();
        return glyph;
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
        return generator::fail ("usage: corvane-typeface-generator <font file> <output file>");

    const FontFile font { generator::argumentFile (argv[1]) };

    if (! font.isOpen())
        return generator::fail ("cannot read the font " + juce::String (argv[1]));

    juce::CustomTypeface typeface;
    typeface.setCharacteristics (typefaceName, font.ascent(), false, false, ' ');

    for (auto c = firstCharacter; c <= lastCharacter; ++c)
    {
        const auto glyph = font.glyphFor (c);
        typeface.addGlyph (c, glyph.outline, glyph.advance);
    }

    return generator::writeFile (generator::argumentFile (argv[2]),
                                 [&] (juce::OutputStream& stream) { return typeface.writeToStream (stream); });
}
