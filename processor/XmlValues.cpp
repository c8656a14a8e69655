/*
 * Looks up an element's attributes by name and turns their text into numbers. Both number readers
 * go through findAttribute, so a missing attribute gives nothing, while text without a number
 * gives 0. The text views returned point into the element's document and are valid only as long as
 * it lives.
 */
#include "processor/XmlValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace corvane::xml
{
    namespace
    {
        // Unlike std::tolower, this ignores the locale and is defined for negative chars too.
        char toLowerAscii (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

        // The names looked for are ASCII, so no other letter can match them in any case.
        bool equalsIgnoringCase (std::string_view a, std::string_view b)
        {
            // The sizes are compared first because std::equal reads as many characters from b as a
            // holds.
            return a.size() == b.size()
                   && std::equal (a.begin(), a.end(), b.begin(),
                                  [] (char x, char y) { return toLowerAscii (x) == toLowerAscii (y); });
        }

        std::string_view trimStart (std::string_view text)
        {
            const auto first = text.find_first_not_of (" \t\n\v\f\r");
            return first == std::string_view::npos ? std::string_view() : text.substr (first);
        }
    } // namespace

    bool hasName (const Element& element, std::string_view tagName)
    {
        return equalsIgnoringCase (element.getTagName(), tagName);
    }

    std::optional<std::string_view> findAttribute (const Element& element, std::string_view name)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (equalsIgnoringCase (element.getAttributeName (i), name))
                return element.getAttributeValue (i);

        return std::nullopt;
    }

    std::optional<double> readDecimal (const Element& element, std::string_view name)
    {
        const auto text = findAttribute (element, name);
        if (! text)
            return std::nullopt;

        // std::from_chars ignores the locale, so a decimal comma setting cannot change what a file means.
        auto trimmed = trimStart (*text);
        // std::from_chars refuses a leading plus sign, so "+2.5" would otherwise read as 0.
        if (! trimmed.empty() && trimmed.front() == '+')
            trimmed.remove_prefix (1);

        double value = 0.0;
        const auto [end, error] = std::from_chars (trimmed.data(), trimmed.data() + trimmed.size(), value,
                                                   std::chars_format::general);
        static_cast<void> (end);

        if (error == std::errc::invalid_argument)
            return 0.0;

        // "1e999" comes back as an out of range error; "inf" and "nan" parse without an error, so
        // the isfinite test has to stop them.
        if (error != std::errc() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    std::optional<int> readInteger (const Element& element, std::string_view name)
    {
        const auto text = findAttribute (element, name);
        if (! text)
            return std::nullopt;

        // One more than the largest int, which is the magnitude of the smallest: -2147483648 must
        // come through exactly.
        constexpr std::int64_t limit = std::int64_t { std::numeric_limits<int>::max() } + 1;

        auto digits = trimStart (*text);
        const bool negative = ! digits.empty() && digits.front() == '-';
        if (negative)
            digits.remove_prefix (1);

        std::int64_t magnitude = 0;
        for (const auto c : digits)
        {
            if (c < '0' || c > '9')
                break;

            // Limiting at each digit keeps the product far inside 64 bits however long the text
            // is; 99999999999 stays at 2147483648 and the final clamp makes it 2147483647.
            magnitude = std::min (limit, magnitude * 10 + (c - '0'));
        }

        const auto value = negative ? -magnitude : magnitude;
        return (int) std::clamp<std::int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
} // namespace corvane::xml
