#pragma once

#include "processor/XmlReader.h"

#include <optional>
#include <string_view>

// Reading the plug-in's own XML (saved states, the factory bank). Files written by earlier versions were read
// with tag and attribute names matched in any letter case, so these look-ups do the same; the first match wins.
namespace corvane::xml
{
    bool hasName (const Element& element, std::string_view tagName);

    // The value text of the first attribute with this name in any letter case, or nothing.
    std::optional<std::string_view> findAttribute (const Element& element, std::string_view name);

    // A decimal number as the files have always been read ("0." and ".5" included, trailing text ignored, a text
    // without a number reads as 0). Empty when the attribute is missing or holds no finite double ("inf",
    // "nan", "1e999").
    std::optional<double> readDecimal (const Element& element, std::string_view name);

    // An integer read like JUCE's getIntValue (leading blanks, an optional minus sign, the digits up to the first
    // other character), except that values beyond the int range are limited to it instead of wrapping.
    std::optional<int> readInteger (const Element& element, std::string_view name);
} // namespace corvane::xml
