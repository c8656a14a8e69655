/*
 * Reads a limited form of XML in one forward pass into flat lists of elements and attributes,
 * which Element handles then look up by index. Document::parse checks the encoding and copies the
 * text; the Reader walks that copy, decodes attribute values in place and records names and values
 * as offsets into it. Elements are linked by first child and next sibling, where 0 means none:
 * index 0 is the root, which is never a child or sibling. Text between tags is checked but not
 * kept. A failure at any point discards the whole document.
 */
#include "processor/XmlReader.h"

#include <array>
#include <limits>
#include <utility>

namespace corvane::xml
{
    namespace
    {
        bool isWellFormedUtf8 (std::string_view text)
        {
            for (size_t i = 0; i < text.size();)
            {
                const auto lead = (unsigned char) text[i];
                size_t length = 1;
                unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte

                // Bytes 0x80 to 0xbf cannot start a character, and 0xc0 and 0xc1 would only start
                // overlong forms. The narrower second-byte ranges refuse other overlong forms (e0
                // 80 80), surrogates (ed a0 80) and values above 0x10ffff (f4 90 80 80).
                if (lead < 0x80)        length = 1;
                else if (lead < 0xc2)   return false;
                else if (lead < 0xe0)   length = 2;
                else if (lead < 0xf0) { length = 3; low = lead == 0xe0 ? 0xa0 : 0x80; high = lead == 0xed ? 0x9f : 0xbf; }
                else if (lead < 0xf5) { length = 4; low = lead == 0xf0 ? 0x90 : 0x80; high = lead == 0xf4 ? 0x8f : 0xbf; }
                else                    return false;

                // Tested before the following bytes are read, so a character cut off at the end is
                // refused without reading past it.
                if (length > text.size() - i)
                    return false;

                for (size_t k = 1; k < length; ++k)
                {
                    const auto byte = (unsigned char) text[i + k];
                    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xbf))
                        return false;
                }

                i += length;
            }

            return true;
        }

        bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        // The characters JUCE reads in names in the C locale.
        bool isNameCharacter (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == '.' || c == ':';
        }

        int digitValue (char c, int base)
        {
            // Anything that is no digit maps to the base itself, so one comparison refuses it
            // along with digits too large for the base: 'a' in base 10 gives 10 and so -1.
            const int value = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : base;
            return value < base ? value : -1;
        }

        // A character that a reference may stand for: a code point of UTF-8 other than 0.
        bool isReferableCharacter (char32_t c) { return c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

        // Writes the character in UTF-8 and returns its length in bytes.
        size_t writeUtf8 (char32_t c, char* out)
        {
            if (c < 0x80)
            {
                out[0] = (char) c;
                return 1;
            }

            // Indexed by the length in bytes; entries 0 and 1 are only placeholders, as single
            // bytes have returned above.
            constexpr unsigned char leadBits[] = { 0, 0, 0xc0, 0xe0, 0xf0 };
            const size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            // Fills the bytes from the last to the second, six bits each, and leaves the top bits
            // for the lead byte. 0x20ac has length 3 and gives ac, then 82, then e0 | 2 = e2.
            for (size_t k = length - 1; k > 0; --k, c >>= 6)
                out[k] = (char) (0x80 | (c & 0x3f));

            out[0] = (char) (leadBits[length] | c);
            return length;
        }
    } // namespace

    // Serves one pass over one document. The position only moves forward, and after a failed read
    // it may stand anywhere, so the caller must give up rather than try something else. Only skip
    // can be used to test alternatives, because it stays put when its token does not match.
    class Document::Reader
    {
    public:
        explicit Reader (Document& target) : document (target), text (target.text) {}

        bool readDocument()
        {
            if (! skipDeclaration() || ! skipSpaceAndComments() || ! readStartTag())
                return false;

            // A root that closes itself leaves the depth at 0 and skips this loop. Otherwise it
            // runs until the root's end tag, with skipContent stopping at each tag in between.
            while (depth > 0)
                if (! skipContent() || ! (startsWith ("</") ? readEndTag() : readStartTag()))
                    return false;

            // Anything left after the root other than space and comments, such as a second root,
            // makes the document invalid.
            return skipSpaceAndComments() && pos == text.size();
        }

    private:
        // The position never passes the end of the text, so substr cannot throw; near the end it
        // gives a shorter piece, which does not match.
        bool startsWith (std::string_view prefix) const { return std::string_view (text).substr (pos, prefix.size()) == prefix; }

        bool skip (std::string_view token)
        {
            if (! startsWith (token))
                return false;

            pos += token.size();
            return true;
        }

        // Whether there was any.
        bool skipSpace()
        {
            const auto start = pos;
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;

            return pos > start;
        }

        // From an opening token to the first closing one after it.
        bool skipSection (std::string_view opening, std::string_view closing)
        {
            // The search starts behind the opening token so that the two cannot share characters:
            // "<!-->" does not count as a finished comment.
            const auto end = std::string_view (text).find (closing, pos + opening.size());
            if (end == std::string_view::npos)
                return false;

            pos = end + closing.size();
            return true;
        }

        // JUCE's writer puts an XML declaration first; it may come nowhere else.
        bool skipDeclaration() { return ! startsWith ("<?xml") || skipSection ("<?xml", "?>"); }

        // Outside the root element.
        bool skipSpaceAndComments()
        {
            for (;;)
            {
                skipSpace();
                if (! startsWith ("<!--"))
                    return true;

                if (! skipSection ("<!--", "-->"))
                    return false;
            }
        }

        // Text, references, comments and CDATA sections, up to the next start or end tag.
        bool skipContent()
        {
            while (pos < text.size())
            {
                if (text[pos] == '&')
                {
                    // The character is dropped, as content is not stored; the call only checks the
                    // reference and moves past it.
                    if (! readReference())
                        return false;
                }
                else if (text[pos] != '<')
                {
                    ++pos;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipSection ("<!--", "-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipSection ("<![CDATA[", "]]>"))
                        return false;
                }
                else
                {
                    // Start and end tags are left for the caller to read. Other markup, such as a
                    // document type or a processing instruction, is refused.
                    return ! startsWith ("<!") && ! startsWith ("<?");
                }
            }

            // The text ran out while an element was still open.
            return false;
        }

        bool readName (Span& name)
        {
            const auto start = pos;
            while (pos < text.size() && isNameCharacter (text[pos]))
                ++pos;

            // The casts lose nothing, because parse refuses texts whose size does not fit 32 bits.
            name = { (std::uint32_t) start, (std::uint32_t) (pos - start) };
            return pos > start;
        }

        // From the '&' of a reference to past its ';': the character it stands for.
        std::optional<char32_t> readReference()
        {
            static constexpr std::pair<std::string_view, char32_t> predefined[] {
                { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
            };

            for (const auto& [entity, character] : predefined)
                if (skip (entity))
                    return character;

            if (! skip ("&#"))
                return std::nullopt;

            // Only a lower-case x selects hexadecimal: "&#x41;" reads 4, then 4 * 16 + 1 = 65, the
            // letter A.
            const int base = skip ("x") ? 16 : 10;
            const auto firstDigit = pos;
            char32_t character = 0;

            for (; pos < text.size() && text[pos] != ';'; ++pos)
            {
                const auto digit = digitValue (text[pos], base);
                // The largest value that passes, 0x10ffff, grows to at most 0x10fffff with one
                // more digit, which fits; the range check after the loop refuses the excess.
                if (digit < 0 || character > 0x10ffff) // stops before the value can overflow
                    return std::nullopt;

                character = character * (char32_t) base + (char32_t) digit;
            }

            // Refuses a reference without digits, one that the text ends before closing, and
            // numbers that are no character.
            if (pos == firstDigit || ! skip (";") || ! isReferableCharacter (character))
                return std::nullopt;

            return character;
        }

        // A quoted value, decoded in place: a reference is never shorter than the UTF-8 it stands for.
        bool readValue (Span& value)
        {
            if (pos == text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const auto quote = text[pos++];
            // The write position, which never overtakes the read position. For a&amp;b the reader
            // moves over seven bytes while three are written, and the span covers just those
            // three.
            auto end = pos;
            value.begin = (std::uint32_t) pos;

            while (pos < text.size() && text[pos] != quote)
            {
                if (text[pos] == '<')
                    return false;

                if (text[pos] != '&')
                    text[end++] = text[pos++];
                else if (const auto character = readReference())
                    end += writeUtf8 (*character, &text[end]);
                else
                    return false;
            }

            value.size = (std::uint32_t) (end - value.begin);
            // Fails when the text ended before the closing quote.
            return skip (std::string_view (&quote, 1));
        }

        bool readAttribute()
        {
            AttributeRecord attribute;
            if (! readName (attribute.name))
                return false;

            skipSpace();
            if (! skip ("="))
                return false;

            skipSpace();
            if (! readValue (attribute.value))
                return false;

            document.attributes.push_back (attribute);
            return true;
        }

        // Hooks a new element into the tree. In <a><b/><c/></a>, b becomes the first child of a,
        // and c the next sibling of b. The root has no parent and is left alone.
        void linkToParent (std::uint32_t index)
        {
            if (depth == 0)
                return;

            // Both are references, so the assignments below change the stored links; the element
            // list must not grow while they are in use.
            auto& previous = lastChild[(size_t) depth - 1];
            auto& link = previous == 0 ? document.elements[openElements[(size_t) depth - 1]].firstChild
                                       : document.elements[previous].nextSibling;
            link = index;
            previous = index;
        }

        bool readStartTag()
        {
            // The arrays of open elements have maxDepth entries, so a tag at that depth is
            // refused, even one that would close itself.
            if (depth == maxDepth || ! skip ("<"))
                return false;

            const auto index = (std::uint32_t) document.elements.size();
            ElementRecord element;
            // A tag's attributes are all read before any child's, so they lie side by side and a
            // start and a count describe them.
            element.firstAttribute = (std::uint32_t) document.attributes.size();
            if (! readName (element.name))
                return false;

            for (;;)
            {
                // Space is required before every attribute, so a="1"b="2" is refused, but is
                // optional before the closing bracket.
                const bool spaced = skipSpace();
                if (startsWith ("/>") || startsWith (">"))
                    break;

                if (! spaced || ! readAttribute())
                    return false;

                ++element.numAttributes;
            }

            // Must be added before any other element is, so that its place in the list matches the
            // index taken above.
            document.elements.push_back (element);
            linkToParent (index);

            if (skip ("/>"))
                return true;

            // Cannot fail, since the loop ends only at one of the two closings and the other was
            // ruled out just above.
            skip (">");
            openElements[(size_t) depth] = index;
            // An earlier element at this depth may have left its last child here; without the
            // reset this element's first child would be linked to that one as a sibling.
            lastChild[(size_t) depth] = 0;
            ++depth;
            return true;
        }

        // Called only at "</" with an element open, so there is always an entry to compare with.
        // The name must match the innermost open element, which refuses crossed tags such as
        // <a><b></a></b>.
        bool readEndTag()
        {
            skip ("</");
            Span name;
            if (! readName (name))
                return false;

            const auto openName = document.elements[openElements[(size_t) depth - 1]].name;
            if (document.view (name) != document.view (openName))
                return false;

            skipSpace();
            --depth;
            return skip (">");
        }

        Document& document;
        std::string& text;
        size_t pos = 0;

        int depth = 0; // the number of open elements
        std::array<std::uint32_t, maxDepth> openElements {};
        std::array<std::uint32_t, maxDepth> lastChild {}; // each open element's last child so far, 0 for none
    };

    std::optional<Document> Document::parse (std::string_view text)
    {
        if (text.size() > std::numeric_limits<std::uint32_t>::max() || ! isWellFormedUtf8 (text))
            return std::nullopt;

        Document document;
        // Decoding overwrites the text, so the document works on its own copy and the caller's
        // bytes stay as they were.
        document.text.assign (text);
        if (! Reader (document).readDocument())
            return std::nullopt;

        // The records hold offsets and indices rather than pointers, so they remain valid when the
        // document is moved or copied.
        return document;
    }

    const Document::AttributeRecord& Document::attribute (std::uint32_t element, int index) const
    {
        // The index is not checked: it must be from 0 to one less than the element's number of
        // attributes.
        return attributes[elements[element].firstAttribute + (std::uint32_t) index];
    }

    // The views returned here and below point into the document's text, so they must not outlive
    // it, and they do not end in a zero byte.
    std::string_view Element::getTagName() const { return document->view (document->elements[index].name); }

    int Element::getNumAttributes() const { return (int) document->elements[index].numAttributes; }

    std::string_view Element::getAttributeName (int i) const { return document->view (document->attribute (index, i).name); }

    std::string_view Element::getAttributeValue (int i) const { return document->view (document->attribute (index, i).value); }

    std::optional<Element> Element::getFirstChildElement() const
    {
        if (const auto child = document->elements[index].firstChild; child != 0)
            return Element (*document, child);

        return std::nullopt;
    }

    // Starting from getFirstChildElement, repeated calls visit a parent's children in document
    // order until nothing is returned.
    std::optional<Element> Element::getNextSiblingElement() const
    {
        if (const auto sibling = document->elements[index].nextSibling; sibling != 0)
            return Element (*document, sibling);

        return std::nullopt;
    }
} // namespace corvane::xml
