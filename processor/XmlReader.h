#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A reader for the XML that saved states and banks are written in, which hosts hand over from project files
// that anyone can have made. It reads elements and their attributes and checks and skips text, comments and
// CDATA sections, after an optional leading XML declaration. It refuses what those files never hold and what
// makes general parsers unsafe on foreign bytes: a document type declaration (and with it every entity of its
// own), entity references other than the five predefined ones and numeric character references, processing
// instructions after the declaration, malformed UTF-8, and nesting deeper than maxDepth.
//
// One pass without recursion fills flat tables, so time and memory grow with the text alone and a refusal
// comes at the first byte that makes one; a document is destroyed without recursion as well.
namespace corvane::xml
{
    // States are one element, banks three levels deep.
    inline constexpr int maxDepth = 8;

    class Document;

    // An element of a document; valid while the document lives.
    class Element
    {
    public:
        std::string_view getTagName() const;

        // Attributes in document order, names as written, values with their references replaced.
        int getNumAttributes() const;
        std::string_view getAttributeName (int index) const;
        std::string_view getAttributeValue (int index) const;

        std::optional<Element> getFirstChildElement() const;
        std::optional<Element> getNextSiblingElement() const;

    private:
        friend class Document;
        Element (const Document& owner, std::uint32_t elementIndex) : document (&owner), index (elementIndex) {}

        const Document* document;
        std::uint32_t index;
    };

    class Document
    {
    public:
        // Nothing unless the UTF-8 text is one element of the subset described above, with nothing but white
        // space and comments around it.
        static std::optional<Document> parse (std::string_view text);

        Element getRootElement() const { return { *this, 0 }; }

    private:
        friend class Element;
        class Reader;

        // A range of the text.
        struct Span
        {
            std::uint32_t begin = 0, size = 0;
        };

        struct ElementRecord
        {
            Span name;
            std::uint32_t firstAttribute = 0, numAttributes = 0;
            std::uint32_t firstChild = 0, nextSibling = 0; // element indexes; 0, the root's, for none
        };

        struct AttributeRecord
        {
            Span name, value;
        };

        std::string_view view (Span span) const { return std::string_view (text).substr (span.begin, span.size); }
        const AttributeRecord& attribute (std::uint32_t element, int index) const;

        std::string text; // the document, its attribute values decoded in place
        std::vector<ElementRecord> elements; // in document order, the root first
        std::vector<AttributeRecord> attributes;
    };
} // namespace corvane::xml
