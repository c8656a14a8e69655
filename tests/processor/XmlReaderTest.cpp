/*
 * Checks the project's XML reader against JUCE's by giving both the same text and comparing what
 * they make of it. Each tree is flattened into a string by one of two overloads that must use the
 * same punctuation, and an empty optional stands for a refused text. The first test takes trees
 * written by JUCE in several formats and also packed as a binary block; a parameterised suite adds
 * texts written by hand. A last suite asks only that the reader refuse a text, without consulting
 * JUCE.
 */
#include "processor/FactoryBank.h"
#include "processor/StateFormat.h"
#include "processor/XmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using corvane::xml::Document;

namespace
{
    // Tags, attributes and child elements of a tree in one text, so that two readers' trees compare at once. Text
    // carries nothing that states or banks hold and is left out.
    std::string outline (const juce::XmlElement& element)
    {
        // The form is name(attributes)[children]: <R a="1"><x/></R> becomes R(a=[1])[x()[]].
        // Attributes and children are taken in tree order, so a reader that reordered them would
        // fail the comparison.
        auto text = element.getTagName().toStdString() + "(";
        for (int i = 0; i < element.getNumAttributes(); ++i)
            text += element.getAttributeName (i).toStdString() + "=[" + element.getAttributeValue (i).toStdString() + "]";

        text += ")[";
        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                text += outline (*child);

        return text + "]";
    }

    // The counterpart for the reader under test. Its punctuation must match the overload above
    // character for character, or equal trees would compare as different. No text filter is needed
    // here, since the walk goes from element to element.
    std::string outline (const corvane::xml::Element& element)
    {
        auto text = std::string (element.getTagName()) + "(";
        for (int i = 0; i < element.getNumAttributes(); ++i)
            text += std::string (element.getAttributeName (i)) + "=[" + std::string (element.getAttributeValue (i)) + "]";

        text += ")[";
        for (auto child = element.getFirstChildElement(); child; child = child->getNextSiblingElement())
            text += outline (*child);

        return text + "]";
    }

    // parseXML gives a null pointer for text it can't read, which becomes an empty optional and so
    // stays distinct from the outline of any tree.
    std::optional<std::string> outlineAsJuceReadsIt (const std::string& text)
    {
        if (const auto element = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size())))
            return outline (*element);

        return std::nullopt;
    }

    std::optional<std::string> outlineAsReadHere (const std::string& text)
    {
        // The outline is a string of its own, so it remains valid when the document goes at the
        // end of this block.
        if (const auto document = Document::parse (text))
            return outline (document->getRootElement());

        return std::nullopt;
    }

    // Wraps the innermost text in the given number of elements: depth 2 with <x/> gives
    // <e0><e1><x/></e1></e0>. An element passed as innermost therefore adds one level to depth.
    std::string nestedElements (int depth, const std::string& innermost = {})
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<e" + std::to_string (i) + ">";
        text += innermost;
        // Runs from depth - 1 down to 0, so that the tags close in the reverse of the order they
        // opened.
        for (int i = depth; --i >= 0;)
            text += "</e" + std::to_string (i) + ">";
        return text;
    }

    // What JUCE's writer is given: a state with every kind of character a value can hold, the built-in bank, and
    // elements three levels deep with text between them.
    std::vector<std::unique_ptr<juce::XmlElement>> elementsToWrite()
    {
        std::vector<std::unique_ptr<juce::XmlElement>> elements;

        auto state = std::make_unique<juce::XmlElement> ("MYPLUGINSETTINGS");
        state->setAttribute ("pluginVersion", 1);
        state->setAttribute ("parameter0", 0.10000000149011612);
        // Besides the markup characters, quotes, tab and line breaks that the writer has to
        // escape, this holds characters of two, three and four UTF-8 bytes and a control
        // character.
        state->setAttribute ("note", juce::String::fromUTF8 ("Caf\xc3\xa9 & \"Bar\" <b> 'x'\t\n\r \xe2\x82\xac \xf0\x9f\x8e\xb5 \x01"
                                                             "#%;=?[]{}|~\\"));
        state->setAttribute ("UIWIDTH", 694);
        elements.push_back (std::move (state));

        // A bank that doesn't parse goes in as a null pointer, which the test's first assertion on
        // each element catches.
        elements.push_back (juce::parseXML (corvane::bank::getFactoryBankXml()));

        auto tree = std::make_unique<juce::XmlElement> ("root");
        auto* programs = tree->createNewChildElement ("programs");
        // The text has markup characters of its own, so the written form only parses if they are
        // escaped. It mixes text with child elements, which the reader has to step over to find
        // the next sibling.
        programs->addTextElement ("text & <more>");
        programs->createNewChildElement ("program")->setAttribute ("programname", "A");
        programs->addTextElement ("  ");
        auto* second = programs->createNewChildElement ("program");
        second->setAttribute ("programname", "B");
        second->setAttribute ("mix", 0.5);
        tree->createNewChildElement ("other");
        elements.push_back (std::move (tree));

        return elements;
    }
} // namespace

TEST (XmlReader, ReadsWhatJucesWriterWritesAsJuceReadsIt)
{
    struct Format
    {
        const char* what;
        juce::XmlElement::TextFormat format;
    };

    const juce::XmlElement::TextFormat standard;
    auto wrapped = standard;
    // Short enough that a state's attributes spread over several lines, putting line breaks inside
    // the tag where other formats have spaces.
    wrapped.lineWrapLength = 10;
    auto otherNewLines = standard;
    otherNewLines.newLineChars = "\n";
    const Format formats[] = {
        { "standard", standard },
        { "single line", standard.singleLine() },
        { "without header", standard.withoutHeader() },
        { "single line without header", standard.singleLine().withoutHeader() },
        { "attributes wrapped", wrapped },
        { "line feeds", otherNewLines },
    };

    for (const auto& element : elementsToWrite())
    {
        ASSERT_NE (element, nullptr);
        for (const auto& [what, format] : formats)
        {
            const auto text = element->toString (format).toStdString();
            // A failure in the loop then reports which format was in use and the exact text that
            // was read.
            SCOPED_TRACE (std::string (what) + ": " + text);
            const auto expected = outlineAsJuceReadsIt (text);
            // Without this check, a text that both readers refuse would pass, as two empty
            // optionals compare equal.
            ASSERT_TRUE (expected.has_value());
            EXPECT_EQ (outlineAsReadHere (text), expected);
        }

        // And the packed block, as JUCE's processor base packs and unpacks it.
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*element, block);
        const auto unpackedByJuce = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        // Both sides unpack the same bytes, which JUCE packed, so this tests the reading half of
        // the state format alone.
        const auto unpackedHere = corvane::state::unpackXml (block.getData(), (int) block.getSize());
        ASSERT_NE (unpackedByJuce, nullptr);
        ASSERT_TRUE (unpackedHere.has_value());
        EXPECT_EQ (outline (unpackedHere->getRootElement()), outline (*unpackedByJuce));
    }
}

// The parameter is the whole XML text. A case belongs here only if JUCE reads it too, as the test
// asserts that first.
class XmlReaderAgreesWithJuce : public ::testing::TestWithParam<std::string>
{
};

TEST_P (XmlReaderAgreesWithJuce, OnTextWrittenByHand)
{
    const auto expected = outlineAsJuceReadsIt (GetParam());
    ASSERT_TRUE (expected.has_value());
    EXPECT_EQ (outlineAsReadHere (GetParam()), expected);
}

// The numeric references sit on both sides of each change in UTF-8 length: 7F and 80, 7FF and 800,
// FFFF and 10000, then 10FFFF as the last code point. The two nested cases both reach exactly
// maxDepth levels, one with an empty innermost element and one with <x/> as the last level.
INSTANTIATE_TEST_SUITE_P (
    XmlReader, XmlReaderAgreesWithJuce,
    ::testing::Values (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- by hand -->\r\n<R a='1' b = \"2\"\r\n   "
        "c=\"x&amp;y&lt;&gt;&quot;&apos;&#65;&#x42;&#233;\">text</R>\r\n<!-- after -->\r\n",
        "<R><!-- a comment --><x/>text &amp; more<![CDATA[<not/> & an element]]><y z=\"1\"></y ></R>",
        "<R>\n  <a>\n    <b c=\"&#x1F3B5;\"/>\n  </a>\n  <a/>\n</R>",
        "<R a=\">\" b=\"'\" c='\"' d=\"\"/>   ",
        "<R a=\"&#x7F;&#x80;&#x7FF;&#x800;&#xFFFF;&#x10000;&#x10FFFF;&#1;&#9;&#10;&#13;\"/>",
        "<R ns:a.b-c_d=\"1\" _0=\"2\"/>",
        nestedElements (corvane::xml::maxDepth), nestedElements (corvane::xml::maxDepth - 1, "<x/>")));

class XmlReaderRefuses : public ::testing::TestWithParam<std::string>
{
};

TEST_P (XmlReaderRefuses, Text)
{
    EXPECT_FALSE (Document::parse (GetParam()).has_value());
}

// Several cases differ from an accepted one by a single detail, such as the space before the XML
// declaration or the missing space between two attributes. The reference with twenty digits
// exceeds 64 bits, so it also covers overflow while the number is being read. Wrapping <x/> in
// maxDepth elements makes maxDepth + 1 levels, one more than the accepting suite uses.
INSTANTIATE_TEST_SUITE_P (XmlReader, XmlReaderRefuses,
                          ::testing::Values (
                              // not one element
                              "", "  \r\n", "text", "<R/>text", "<R/><S/>", "\xef\xbb\xbf<R/>",
                              // unfinished
                              "<R>", "<R a=\"1\"", "<R a=\"1/>", "<R><x></R>", "<!-- <R/>", "<R><!-- </R>",
                              "<R><![CDATA[ </R>", "<?xml version=\"1.0\"<R/>",
                              // malformed tags
                              "<R></S>", "<R></r>", "< R/>", "<R a=1/>", "<R a/>", "<R a=\"1\"b=\"2\"/>", "<R a=\"<\"/>",
                              "<R \xc3\xa9=\"2\"/>",
                              // document types and entities of their own
                              "<!DOCTYPE R><R/>", "<!DOCTYPE R [<!ENTITY a \"b\">]><R a=\"&a;\"/>",
                              "<R><!DOCTYPE x></R>", "<R><!ENTITY a \"b\"></R>",
                              // references other than the predefined and numeric ones, and bad numeric ones
                              "<R a=\"&b;\"/>", "<R>&b;</R>", "<R a=\"&amp\"/>", "<R a=\"&\"/>", "<R a=\"&AMP;\"/>",
                              "<R a=\"&#;\"/>", "<R a=\"&#x;\"/>", "<R a=\"&#X41;\"/>", "<R a=\"&#12a;\"/>",
                              "<R a=\"&#0;\"/>", "<R a=\"&#xD800;\"/>", "<R a=\"&#x110000;\"/>",
                              "<R a=\"&#99999999999999999999;\"/>",
                              // processing instructions but a leading declaration
                              "<R><?pi?></R>", "<R/><?pi?>", " <?xml version=\"1.0\"?><R/>",
                              "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><R/>",
                              // nesting one level too deep, with and without content at the bottom
                              nestedElements (corvane::xml::maxDepth + 1),
                              nestedElements (corvane::xml::maxDepth, "<x/>")));
