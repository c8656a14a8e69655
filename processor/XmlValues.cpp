/*
 * Finds attributes by name in any letter case and turns their text into numbers. Both readers
 * fetch the text through findAttribute, drop leading blanks and stop at the first character that
 * does not belong to the number. A missing attribute gives an empty result, which callers can tell
 * apart from a stored 0.
 */
#include "processor/XmlValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corvane::xml
{
    bool hasName (const juce::XmlElement& element, juce::StringRef tagName)
    {
        return element.getTagName().equalsIgnoreCase (tagName);
    }

    // The pointer refers into the element, so it holds only while the element lives and keeps its
    // attributes.
    const juce::String* findAttribute (const juce::XmlElement& element, juce::StringRef name)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).equalsIgnoreCase (name))
                return &element.getAttributeValue (i);

        return nullptr;
    }

    std::optional<double> readDecimal (const juce::XmlElement& element, juce::StringRef name)
    {
        const auto* text = findAttribute (element, name);
        if (text == nullptr)
            return std::nullopt;

        // std::from_chars ignores the locale, so a decimal comma setting cannot change what a file means.
        const auto trimmed = text->trimStart();
        const char* first = trimmed.toRawUTF8();
        const char* last = first + std::strlen (first);
        // from_chars accepts a minus sign but no leading plus, so a plus is stepped over first.
        if (first != last && *first == '+')
            ++first;

        double value = 0.0;
        const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
        juce::ignoreUnused (end);

        if (error == std::errc::invalid_argument)
            return 0.0;

        if (error != std::errc() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    std::optional<int> readInteger (const juce::XmlElement& element, juce::StringRef name)
    {
        const auto* text = findAttribute (element, name);
        if (text == nullptr)
            return std::nullopt;

        // One more than the largest int, the magnitude of the smallest: -2147483648 is read
        // exactly, while 2147483648 becomes 2147483647 at the end.
        constexpr std::int64_t limit = std::int64_t { std::numeric_limits<int>::max() } + 1;

        const auto trimmed = text->trimStart();
        auto p = trimmed.getCharPointer();
        const bool negative = *p == '-';
        if (negative)
            ++p;

        std::int64_t magnitude = 0;
        // Capping after each digit keeps the next multiplication by ten far inside 64 bits,
        // however many digits follow.
        for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
            magnitude = std::min (limit, magnitude * 10 + (c - '0'));

        const auto value = negative ? -magnitude : magnitude;
        return (int) juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
    }
} // namespace corvane::xml
