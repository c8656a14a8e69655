#pragma once

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

// XML texts that take general parsers down, each built around a root element of the caller's choice. JUCE 7's
// parser expands the entity forms below without end and overflows its stack on them (not every recursive form
// does that: "&a;&a;" resolves to an empty name there, so the ones here are those that do); it recurses once per
// nesting level; the large blocks show any cost that grows faster than the text. The restore tests run all of
// them, the fuzzer starts from the small ones.
namespace hostile
{
    inline std::string repeated (std::string_view piece, size_t count)
    {
        std::string text;
        text.reserve (piece.size() * count);
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    }

    inline std::string withDoctype (const std::string& root, const std::string& entities, const std::string& element)
    {
        return "<!DOCTYPE " + root + " [" + entities + "]>" + element;
    }

    inline std::string nested (const std::string& root, size_t depth)
    {
        return "<" + root + " parameter2=\"0.3\">" + repeated ("<a>", depth) + repeated ("</a>", depth) + "</" + root
               + ">";
    }

    // Nine levels of ten references each, separated by blanks as a parser that splits its DTD at white space
    // needs them.
    inline std::string billionLaughs (const std::string& root)
    {
        std::string entities = "<!ENTITY lol \"lol\">";
        std::string previous = "lol";
        for (int level = 1; level <= 9; ++level)
        {
            const auto name = "lol" + std::to_string (level);
            entities += " <!ENTITY " + name + " \"" + repeated ("&" + previous + ";", 10) + "\">";
            previous = name;
        }

        return withDoctype (root, entities, "<" + root + " parameter2=\"&" + previous + ";\"/>");
    }

    inline std::string randomBytes (size_t size)
    {
        std::mt19937 generator (13); // the same bytes on every machine
        std::string bytes (size, '\0');
        for (auto& byte : bytes)
            byte = (char) (generator() & 0xff);
        return bytes;
    }

    struct Form
    {
        const char* name;
        std::string (*build) (const std::string& root);
        bool large; // beyond what the fuzzer's inputs may hold
    };

    constexpr size_t sixteenMegabytes = 16u << 20;

    inline const std::array<Form, 13> forms { {
        { "SelfReferencingEntity",
          [] (const std::string& root) {
              return withDoctype (root, "<!ENTITY a \"xxxx&a;\">", "<" + root + " parameter2=\"&a;\"/>");
          },
          false },
        { "SelfReferencingEntityAfterAnother",
          [] (const std::string& root) {
              return withDoctype (root, "<!ENTITY b \"y\"> <!ENTITY a \"xxxx&a;\">", "<" + root + " parameter2=\"&a;\"/>");
          },
          false },
        { "ShortSelfReferencingEntity",
          [] (const std::string& root) {
              return withDoctype (root, "<!ENTITY a \"x&a;\">", "<" + root + " parameter2=\"&a;\"/>");
          },
          false },
        { "SelfReferencingEntityInText",
          [] (const std::string& root) {
              return withDoctype (root, "<!ENTITY a \"x&a;\">", "<" + root + ">&a;</" + root + ">");
          },
          false },
        { "MutuallyReferencingEntities",
          [] (const std::string& root) {
              return withDoctype (root, "<!ENTITY a \"x&b;\"> <!ENTITY b \"xxxx&a;\">",
                                  "<" + root + " parameter2=\"&a;\"/>");
          },
          false },
        { "BillionLaughs", billionLaughs, false },
        { "Nesting5000Deep", [] (const std::string& root) { return nested (root, 5000); }, false },
        { "Nesting100000Deep", [] (const std::string& root) { return nested (root, 100000); }, true },
        { "RandomBytes16MB", [] (const std::string&) { return randomBytes (sixteenMegabytes); }, true },
        { "LessThanSigns16MB", [] (const std::string&) { return std::string (sixteenMegabytes, '<'); }, true },
        // These are read to their end, the most elements and attributes a block can hold among them, before the
        // missing end of a tag refuses the block.
        { "UnclosedTagAfter1MBAttributeValue",
          [] (const std::string& root) {
              return "<" + root + " parameter2=\"0.3\" note=\"" + repeated ("x&amp;&#233;&lt;", (1u << 20) / 16) + "\"";
          },
          true },
        { "UnclosedRootAfter16MBOfElements",
          [] (const std::string& root) { return "<" + root + ">" + repeated ("<a/>", sixteenMegabytes / 4 - 8); },
          true },
        { "UnclosedTagAfter16MBOfAttributes",
          [] (const std::string& root) { return "<" + root + repeated (" a=\"\"", sixteenMegabytes / 5 - 8); },
          true },
    } };
} // namespace hostile
