/*
 * Converts between the plugin's settings and the byte block that a host stores. Writing turns a
 * SavedState into a one-element XML text and wraps it in a header and a closing zero byte; reading
 * checks the header, parses the text and picks the attributes out by name. Both directions share
 * the tag name and the helper that names parameters. A bad header, text or root tag gives up the
 * whole state, while an unusable attribute only leaves its own entry empty.
 */
#include "processor/StateFormat.h"

#include "processor/XmlValues.h"

#include <charconv>
#include <string>
#include <string_view>

namespace corvane::state
{
    namespace
    {
        constexpr const char* tagName = "MYPLUGINSETTINGS";
        constexpr int pluginVersion = 1;

        // The zero-based index is part of the stored format, so moving a parameter to another
        // index would hand its saved values to a different one.
        std::string valueAttributeName (int index) { return "parameter" + std::to_string (index); }

        // General notation with 20 significant digits (as a C++ stream at precision 20 writes a double), without
        // trailing zeros: 0.5 stays 0.5, 1 and 0 lose their decimal point. std::to_chars ignores the locale.
        juce::String formatValue (float value)
        {
            // Twenty digits with a sign, point and exponent take about 30 characters at most, so
            // the conversion cannot run out of room.
            char text[64];
            const auto result = std::to_chars (std::begin (text), std::end (text), (double) value,
                                               std::chars_format::general, 20);
            // to_chars writes no closing zero, so the length comes from the end pointer.
            return juce::String (text, (size_t) (result.ptr - text));
        }

        // Nothing is escaped here. The callers pass only fixed names and numbers; a value holding
        // a quote, & or < would need escaping first.
        void appendAttribute (juce::String& text, const juce::String& name, const juce::String& value)
        {
            text << " " << name << "=\"" << value << "\"";
        }

        std::optional<float> readValue (const xml::Element& element, int index)
        {
            if (const auto value = xml::readDecimal (element, valueAttributeName (index)))
                return (float) juce::jlimit (0.0, 1.0, *value);

            return std::nullopt;
        }

        std::optional<int> readSize (const xml::Element& element, const char* name, int minimum)
        {
            // A stored width of 100 becomes 694 and 9000 becomes 4096, but an absent one stays
            // empty, so that the caller can tell the two apart.
            if (const auto size = xml::readInteger (element, name))
                return juce::jlimit (minimum, maxUiSize, *size);

            return std::nullopt;
        }
    } // namespace

    juce::String toXmlText (const SavedState& state)
    {
        juce::String text ("<");
        text << tagName;
        appendAttribute (text, "pluginVersion", juce::String (pluginVersion));
        appendAttribute (text, "currentProgram", juce::String (state.currentProgram));

        for (int i = 0; i < numValues; ++i)
            appendAttribute (text, valueAttributeName (i), formatValue (state.values[(size_t) i]));

        appendAttribute (text, "uiWidth", juce::String (state.uiWidth));
        appendAttribute (text, "uiHeight", juce::String (state.uiHeight));
        return text << "/>";
    }

    juce::MemoryBlock packXmlText (const char* text, size_t numBytes)
    {
        juce::MemoryBlock block;
        {
            // The inner scope ends the stream before the block is returned, because its destructor
            // trims the block to the bytes written.
            juce::MemoryOutputStream out (block, false);
            out.writeInt ((int) magicNumber);
            // The closing zero is not counted: a text of 100 bytes stores 100 and gives a block of
            // 109.
            out.writeInt ((int) numBytes);
            out.write (text, numBytes);
            out.writeByte (0);
        }
        return block;
    }

    juce::MemoryBlock packXmlText (const juce::String& xmlText)
    {
        return packXmlText (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    }

    std::optional<xml::Document> unpackXml (const void* data, int sizeInBytes)
    {
        // The size test must come before the magic number is read, since that read takes four
        // bytes from the data.
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicNumber)
            return std::nullopt;

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return std::nullopt;

        // The text ends at a zero byte, as it did when JUCE's string type read it, so a stored length that counts
        // the closing zero reads the same.
        std::string_view text (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, storedLength));
        // Without a zero byte find returns npos, and substr then keeps the whole text.
        text = text.substr (0, text.find ('\0'));
        return xml::Document::parse (text);
    }

    juce::MemoryBlock writeState (const SavedState& state) { return packXmlText (toXmlText (state)); }

    std::optional<RestoredState> readState (const void* data, int sizeInBytes)
    {
        const auto document = unpackXml (data, sizeInBytes);
        if (! document || ! xml::hasName (document->getRootElement(), tagName))
            return std::nullopt;

        // Elements refer to the document, so it must stay alive while they are read; the returned
        // state holds only numbers.
        const auto element = document->getRootElement();
        RestoredState state;
        // The program number is not limited to the existing programs here, so the caller has to
        // check its range.
        state.currentProgram = xml::readInteger (element, "currentProgram");

        for (int i = 0; i < numValues; ++i)
            state.values[(size_t) i] = readValue (element, i);

        state.uiWidth = readSize (element, "uiWidth", minUiWidth);
        state.uiHeight = readSize (element, "uiHeight", minUiHeight);
        return state;
    }
} // namespace corvane::state
