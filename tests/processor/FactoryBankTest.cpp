/*
 * Packs bank XML into the binary block that readFactoryBank takes and checks what comes back. The
 * result is an optional: empty when the block or its root element is unusable, otherwise a bank
 * with a current program, a program count and slots of twelve values. Two tests pin the built-in
 * bank; the rest use small texts, put together by the helpers or written out, that push one rule
 * at a time, such as limits, skipped elements and defaults.
 */
#include "processor/FactoryBank.h"
#include "processor/StateFormat.h"

#include <gtest/gtest.h>

using namespace corvane::bank;

namespace
{
    std::optional<FactoryBank> readBankText (const juce::String& text)
    {
        const auto block = corvane::state::packXmlText (text);
        return readFactoryBank (block.getData(), (int) block.getSize());
    }

    // The number serves as both name and feedback digit, so 3 gives "P3" with feedback 0.3. It has
    // to stay a single digit for the feedback to follow the number: 10 would read as 0.10, the
    // same as 1.
    juce::String programElement (int number)
    {
        return "<program programname=\"P" + juce::String (number) + "\" feedback=\"0." + juce::String (number) + "\"/>";
    }

    // curprogram is text rather than an int, so a case can pass whatever a bank might hold there.
    juce::String bankWithPrograms (int count, const juce::String& curprogram = "0")
    {
        juce::String programs;
        for (int i = 0; i < count; ++i)
            programs << programElement (i);

        return "<corvaneXML curprogram=\"" + curprogram + "\" version=\"1\"><programs>" + programs
               + "</programs></corvaneXML>";
    }
} // namespace

TEST (FactoryBank, BuiltInTextIsOneLineOf1785Characters)
{
    const auto text = getFactoryBankXml();
    EXPECT_EQ (text.length(), 1785);
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <corvaneXML curprogram=\"0\" "
                                  "version=\"1\">  <programs>  <program programname=\"BlackHole\" shift=\"1.0\""));
    EXPECT_TRUE (text.contains ("colormode=\"0.0\"/>   <program programname=\"ConcertHall\""));
    EXPECT_TRUE (text.endsWith ("colormode=\"1.0\"/> </programs> </corvaneXML>"));
    EXPECT_FALSE (text.containsIgnoreCase ("mix="));
}

TEST (FactoryBank, BuiltInBankFillsEightNamedPrograms)
{
    const auto bank = readBankText (getFactoryBankXml());
    ASSERT_TRUE (bank.has_value());
    EXPECT_EQ (bank->currentProgram, 0);
    ASSERT_EQ (bank->numPrograms, 8);

    const char* names[] = { "BlackHole", "ConcertHall", "BrightHall", "DeepBlueDay",
                            "Chorus", "BigReverse", "TajMahal", "OctaveUpDown" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (bank->programs[(size_t) i].name, names[i]);
        EXPECT_EQ (bank->programs[(size_t) i].values[0], 0.8f) << "no program has a mix of its own";
    }

    const std::array<float, numValues> deepBlueDay { 0.8f, 1.0f, 0.81f, 0.9111116f, 0.7f, 0.0f,
                                                     0.4476f, 0.1f, 0.10f, 0.5f, 0.20003f, 1.0f };
    // Compared exactly, not within a tolerance, so the bank's decimal text has to parse to the
    // same floats as these literals. Value 0 is the default mix, which the bank text leaves out.
    EXPECT_EQ (bank->programs[3].values, deepBlueDay);
    EXPECT_EQ (bank->programs[4].values[2], 0.0f) << "\"0.\" reads as 0";
    EXPECT_EQ (bank->programs[7].values[10], 0.800000012f);
}

struct BankCase
{
    const char* what;
    juce::String text;
    int currentProgram;
    int numPrograms;
};

class FactoryBankLoads : public ::testing::TestWithParam<BankCase>
{
};

TEST_P (FactoryBankLoads, ProgramsAndCurrentProgram)
{
    const auto bank = readBankText (GetParam().text);
    ASSERT_TRUE (bank.has_value());
    EXPECT_EQ (bank->currentProgram, GetParam().currentProgram);
    ASSERT_EQ (bank->numPrograms, GetParam().numPrograms);
    // The names prove the order as well as the count: an element that is skipped must not use up a
    // slot, or P1 would land in slot 2.
    for (int i = 0; i < bank->numPrograms; ++i)
        EXPECT_EQ (bank->programs[(size_t) i].name, "P" + juce::String (i));
}

// The current program is checked against the eight slots, not against the programs found: 9 and -1
// fall back to 0, but 2 and 4 are kept although no program was read. Programs beyond the eighth
// are dropped, and a programs element is read only as the first child of the root. Element and
// attribute names match in any case.
INSTANTIATE_TEST_SUITE_P (
    FactoryBank, FactoryBankLoads,
    ::testing::Values (
        BankCase { "CurrentProgramInRange", bankWithPrograms (8, "3"), 3, 8 },
        BankCase { "CurrentProgramTooLarge", bankWithPrograms (8, "9"), 0, 8 },
        BankCase { "CurrentProgramNegative", bankWithPrograms (8, "-1"), 0, 8 },
        BankCase { "FivePrograms", bankWithPrograms (5), 0, 5 },
        BankCase { "TenPrograms", bankWithPrograms (10), 0, 8 },
        BankCase { "OtherChildrenSkipped",
                   "<corvaneXML curprogram=\"1\"><programs><other/>" + programElement (0) + "text<other/>"
                       + programElement (1) + "</programs></corvaneXML>",
                   1, 2 },
        BankCase { "ProgramsNotFirst",
                   "<corvaneXML curprogram=\"2\"><other/><programs>" + programElement (0) + "</programs></corvaneXML>",
                   2, 0 },
        BankCase { "NoChildren", "<corvaneXML curprogram=\"4\"/>", 4, 0 },
        BankCase { "NamesInOtherCase",
                   "<CORVANEXML CurProgram=\"6\"><PROGRAMS><Program ProgramName=\"P0\"/></PROGRAMS></CORVANEXML>", 6, 1 }),
    [] (const auto& info) { return std::string (info.param.what); });

// Infinity, NaN and a number too large for a float count as missing, so shift, feedback and
// diffusion end at 1, 0 and 0.915. A size of 2 ends at 1 and a lowcut of -1 at 0, while the usable
// highcut of 0.25 is kept. The attributes left out get their defaults too, and the missing name
// becomes "Not Saved".
TEST (FactoryBank, MissingOrUnusableValuesTakeTheDefaults)
{
    const auto bank = readBankText ("<corvaneXML><programs><program shift=\"inf\" feedback=\"1e999\" diffusion=\"nan\" "
                                    "size=\"2\" lowcut=\"-1\" highcut=\"0.25\"/></programs></corvaneXML>");
    ASSERT_TRUE (bank.has_value());
    ASSERT_EQ (bank->numPrograms, 1);

    const auto& program = bank->programs[0];
    EXPECT_EQ (program.name, "Not Saved");
    const std::array<float, numValues> expected { 0.8f, 1.0f, 0.0f, 0.915f, 1.0f, 0.0f,
                                                  0.25f, 0.1f, 0.25f, 0.0f, 0.0f, 0.0f };
    EXPECT_EQ (program.values, expected);
}

TEST (FactoryBank, RejectsOtherRootsAndBadBlocks)
{
    EXPECT_FALSE (readBankText ("<MYPLUGINSETTINGS/>").has_value());
    EXPECT_FALSE (readBankText ("corvaneXML").has_value());

    // A complete eight-byte header that announces one byte of text, with no text behind it.
    const unsigned char shortBlock[] = { 0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0 };
    EXPECT_FALSE (readFactoryBank (shortBlock, (int) sizeof (shortBlock)).has_value());
}
