#include "processor/StateFormat.h"

#include "processor/XmlValues.h"

#include <charconv>
#include <string_view>

namespace corvane::state
{
    namespace
    {
        constexpr const char* tagName = "MYPLUGINSETTINGS";
        constexpr int pluginVersion = 1;

        juce::String valueAttributeName (int index) { return "parameter" + juce::String (index); }

        // General notation with 20 significant digits (as a C++ stream at precision 20 writes a double), without
        // trailing zeros: 0.5 stays 0.5, 1 and 0 lose their decimal point. std::to_chars ignores the locale.
        juce::String formatValue (float value)
        {
            char text[64];
            const auto result = std::to_chars (std::begin (text), std::end (text), (double) value,
                                               std::chars_format::general, 20);
            return juce::String (text, (size_t) (result.ptr - text));
        }

        void appendAttribute (juce::String& text, const juce::String& name, const juce::String& value)
        {
            text << " " << name << "=\"" << value << "\"";
        }

        // JUCE's decoder trusts its input: a sequence cut short makes it read past the end of the text, and some
        // malformed ones make the XML parser spin for ever. States and banks are plain text, so such bytes can
        // only come from damage, and the block is refused.
        bool isWellFormedUtf8 (const unsigned char* text, size_t size)
        {
            for (size_t i = 0; i < size;)
            {
                const auto lead = text[i];
                size_t length = 1;
                unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte

                if (lead < 0x80)        length = 1;
                else if (lead < 0xc2)   return false;
                else if (lead < 0xe0)   length = 2;
                else if (lead < 0xf0) { length = 3; low = lead == 0xe0 ? 0xa0 : 0x80; high = lead == 0xed ? 0x9f : 0xbf; }
                else if (lead < 0xf5) { length = 4; low = lead == 0xf0 ? 0x90 : 0x80; high = lead == 0xf4 ? 0x8f : 0xbf; }
                else                    return false;

                if (length > size - i)
                    return false;

                for (size_t k = 1; k < length; ++k)
                {
                    const auto byte = text[i + k];
                    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xbf))
                        return false;
                }

                i += length;
            }

            return true;
        }

        // JUCE's parser loops for ever on text, a processing instruction and more text inside an element. States
        // and banks have none but the leading XML declaration.
        bool hasInnerProcessingInstruction (std::string_view text)
        {
            const auto first = text.find ("<?");
            if (first == std::string_view::npos)
                return false;

            return first != 0 || text.find ("<?", 2) != std::string_view::npos;
        }

        std::optional<float> readValue (const juce::XmlElement& element, int index)
        {
            if (const auto value = xml::readDecimal (element, valueAttributeName (index)))
                return (float) juce::jlimit (0.0, 1.0, *value);

            return std::nullopt;
        }

        std::optional<int> readSize (const juce::XmlElement& element, const char* name, int minimum)
        {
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

    juce::MemoryBlock packXmlText (const juce::String& xmlText)
    {
        const auto textSize = xmlText.getNumBytesAsUTF8();

        juce::MemoryBlock block;
        {
            juce::MemoryOutputStream out (block, false);
            out.writeInt ((int) magicNumber);
            out.writeInt ((int) textSize);
            out.write (xmlText.toRawUTF8(), textSize);
            out.writeByte (0);
        }
        return block;
    }

    std::unique_ptr<juce::XmlElement> unpackXml (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicNumber)
            return nullptr;

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return nullptr;

        const auto* text = static_cast<const char*> (data) + 8;
        const auto textSize = juce::jmin (sizeInBytes - 8, storedLength);
        if (! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (text), (size_t) textSize)
            || hasInnerProcessingInstruction (std::string_view (text, (size_t) textSize)))
            return nullptr;

        return juce::parseXML (juce::String::fromUTF8 (text, textSize));
    }

    juce::MemoryBlock writeState (const SavedState& state) { return packXmlText (toXmlText (state)); }

    std::optional<RestoredState> readState (const void* data, int sizeInBytes)
    {
        const auto element = unpackXml (data, sizeInBytes);
        if (element == nullptr || ! xml::hasName (*element, tagName))
            return std::nullopt;

        RestoredState state;
        state.currentProgram = xml::readInteger (*element, "currentProgram");

        for (int i = 0; i < numValues; ++i)
            state.values[(size_t) i] = readValue (*element, i);

        state.uiWidth = readSize (*element, "uiWidth", minUiWidth);
        state.uiHeight = readSize (*element, "uiHeight", minUiHeight);
        return state;
    }
} // namespace corvane::state
