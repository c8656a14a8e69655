/*
 * Turns a packed XML bank into names and values that the processor copies into its program slots,
 * and supplies the embedded bank text. The processor packs that text in the form of a saved state
 * and hands it to readFactoryBank, which checks the root tag, settles the current program and
 * passes the program elements to readProgram in document order. A bank with no usable programs
 * still counts as read.
 */
#include "processor/FactoryBank.h"

#include "processor/StateFormat.h"
#include "processor/XmlValues.h"

#include <CorvaneResources.h>

namespace corvane::bank
{
    namespace
    {
        struct ValueAttribute
        {
            const char* name;
            float defaultValue;
        };

        // One entry per parameter, in parameter order. The bank's names predate the parameter ids.
        constexpr std::array<ValueAttribute, numValues> valueAttributes { {
            { "mix", 0.8f },
            { "shift", 1.0f },
            { "feedback", 0.0f },
            { "diffusion", 0.915f },
            { "size", 0.5f },
            { "lowcut", 0.03f },
            { "highcut", 0.7f },
            { "modrate", 0.1f },
            { "moddepth", 0.25f },
            { "reverbmode", 0.0f },
            { "shiftmode", 0.0f },
            { "colormode", 0.0f },
        } };

        BankProgram readProgram (const xml::Element& element)
        {
            BankProgram program;
            const auto name = xml::findAttribute (element, "programname");
            program.name = name ? juce::String::fromUTF8 (name->data(), (int) name->size()) : juce::String ("Not Saved");

            for (size_t i = 0; i < valueAttributes.size(); ++i)
            {
                const auto& attribute = valueAttributes[i];
                const auto value = xml::readDecimal (element, attribute.name);
                // Clamped rather than refused: 1.7 becomes 1.0, while a missing "lowcut" gives
                // 0.03.
                program.values[i] = value ? (float) juce::jlimit (0.0, 1.0, *value) : attribute.defaultValue;
            }

            return program;
        }
    } // namespace

    juce::String getFactoryBankXml()
    {
        return juce::String::fromUTF8 (CorvaneResources::factorybank_xml, CorvaneResources::factorybank_xmlSize);
    }

    std::optional<FactoryBank> readFactoryBank (const void* data, int sizeInBytes)
    {
        const auto document = state::unpackXml (data, sizeInBytes);
        if (! document || ! xml::hasName (document->getRootElement(), "corvaneXML"))
            return std::nullopt;

        const auto root = document->getRootElement();
        FactoryBank bank;
        const auto current = xml::readInteger (root, "curprogram").value_or (0);
        // The limit is the number of slots, not of programs in this bank: 7 is kept even if only
        // three programs follow, while 8 or -1 becomes 0.
        bank.currentProgram = current >= 0 && current < maxPrograms ? current : 0;

        // Only a programs element in first place counts, as banks have always been read.
        const auto programs = root.getFirstChildElement();
        if (! programs || ! xml::hasName (*programs, "programs"))
            return bank;

        // An element with another tag is skipped without using up a slot, so program, other,
        // program fills slots 0 and 1. Reading stops once eight slots are filled, which keeps the
        // index within the array.
        for (auto child = programs->getFirstChildElement(); child && bank.numPrograms < maxPrograms;
             child = child->getNextSiblingElement())
            if (xml::hasName (*child, "program"))
                bank.programs[(size_t) bank.numPrograms++] = readProgram (*child);

        return bank;
    }
} // namespace corvane::bank
