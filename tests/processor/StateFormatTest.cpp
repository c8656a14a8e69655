/*
 * Checks the saved-state format by itself, without a processor: writeState() turns a SavedState
 * into a header, XML text and a closing zero, and readState() turns such a block into a
 * RestoredState whose fields are optional. The first tests fix the written bytes and digits and
 * read them back. The later ones feed in damaged blocks, odd but acceptable text and out-of-range
 * numbers, to fix where reading fails as a whole, where one field counts as missing and where a
 * value is limited.
 */
#include "processor/StateFormat.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace corvane::state;

namespace
{
    // A vector of bytes lets a failed comparison print its contents.
    std::vector<unsigned char> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const unsigned char*> (block.getData());
        return { data, data + block.getSize() };
    }

    juce::MemoryBlock packElement (const juce::String& attributes)
    {
        return packXmlText ("<MYPLUGINSETTINGS " + attributes + "/>");
    }

    // Packs one element with these attributes and reads it straight back, for tests that care
    // about attributes and not about the block.
    std::optional<RestoredState> readElement (const juce::String& attributes)
    {
        const auto block = packElement (attributes);
        return readState (block.getData(), (int) block.getSize());
    }
} // namespace

TEST (StateFormat, WritesTheExampleStateByteForByte)
{
    // The editor size is left alone, so the 694 and 275 in the expected text also fix the defaults
    // of SavedState.
    SavedState state;
    state.currentProgram = 2;
    state.values = { 0.5f, 1.0f, 0.75f, 0.25f, 0.5f, 0.0f, 0.5f, 0.125f, 0.25f, 0.5f, 0.25f, 1.0f };

    const std::string text = "<MYPLUGINSETTINGS pluginVersion=\"1\" currentProgram=\"2\" parameter0=\"0.5\" "
                             "parameter1=\"1\" parameter2=\"0.75\" parameter3=\"0.25\" parameter4=\"0.5\" "
                             "parameter5=\"0\" parameter6=\"0.5\" parameter7=\"0.125\" parameter8=\"0.25\" "
                             "parameter9=\"0.5\" parameter10=\"0.25\" parameter11=\"1\" uiWidth=\"694\" "
                             "uiHeight=\"275\"/>";
    // Ties the text to the header below: 291 is 0x0123, stored low byte first as 0x23, 0x01, 0, 0.
    ASSERT_EQ (text.size(), 291u);

    std::vector<unsigned char> expected { 0x56, 0x43, 0x32, 0x21, 0x23, 0x01, 0x00, 0x00 };
    expected.insert (expected.end(), text.begin(), text.end());
    // The closing zero is part of the block but not of the stored length, so the block has 8 + 291
    // + 1 = 300 bytes.
    expected.push_back (0);

    EXPECT_EQ (bytesOf (writeState (state)), expected);
}

TEST (StateFormat, WritesValuesWithTwentySignificantDigits)
{
    // The texts follow the pattern of printf's %.20g: up to twenty significant digits, no zeros at
    // the end, and an exponent for very small numbers such as 1.0e-5.
    const std::pair<float, const char*> cases[] = {
        { 0.1f, "0.10000000149011611938" },
        { 1.0e-5f, "9.9999997473787516356e-06" },
        { 0.333333343f, "0.3333333432674407959" }, // the twentieth digit is a zero, and dropped
        { std::numeric_limits<float>::denorm_min(), "1.4012984643248170709e-45" },
    };

    for (const auto& [value, text] : cases)
    {
        SavedState state;
        state.values[3] = value;
        const auto xml = toXmlText (state);
        // The space before the name and the quote after the number pin down the whole attribute,
        // so extra digits would not pass.
        EXPECT_TRUE (xml.contains (juce::String (" parameter3=\"") + text + "\" ")) << xml;
    }
}

TEST (StateFormat, EveryFloatReadsBackExactly)
{
    // Includes the edges where rounding would show first: the smallest subnormal and smallest
    // normal float, and the largest float below 1, which must not come back as 1.
    const float values[] = { 0.1f, 0.91f / 0.99f, 0.333333343f, 1.0e-5f, std::numeric_limits<float>::denorm_min(),
                             std::nextafter (1.0f, 0.0f), std::numeric_limits<float>::min(), 0.0f, 1.0f };

    for (const auto value : values)
    {
        SavedState state;
        state.values.fill (value);
        const auto block = writeState (state);
        const auto restored = readState (block.getData(), (int) block.getSize());
        ASSERT_TRUE (restored.has_value());

        for (const auto& v : restored->values)
        {
            // Stops before an empty optional is dereferenced in the next check.
            ASSERT_TRUE (v.has_value());
            EXPECT_EQ (*v, value) << toXmlText (state);
        }
    }
}

TEST (StateFormat, ReadsEveryFieldOfAWrittenState)
{
    SavedState state;
    state.currentProgram = 5;
    // i / 11 gives each position a value of its own, from 0 to 1, so two attributes mixed up in
    // writing or reading would be noticed.
    for (int i = 0; i < numValues; ++i)
        state.values[(size_t) i] = (float) i / 11.0f;
    state.uiWidth = 1000;
    state.uiHeight = 500;

    const auto block = writeState (state);
    const auto restored = readState (block.getData(), (int) block.getSize());
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->currentProgram, 5);
    EXPECT_EQ (restored->uiWidth, 1000);
    EXPECT_EQ (restored->uiHeight, 500);
    // Compares an optional with a float; an empty optional is unequal to any float, so a missing
    // value fails too.
    for (int i = 0; i < numValues; ++i)
        EXPECT_EQ (restored->values[(size_t) i], state.values[(size_t) i]);
}

struct RejectedBlock
{
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* what;
    std::vector<unsigned char> bytes;
};

class StateFormatRejects : public ::testing::TestWithParam<RejectedBlock>
{
};

TEST_P (StateFormatRejects, Block)
{
    const auto& bytes = GetParam().bytes;
    // The whole block must be refused, not read in part. For the empty case data() may be a null
    // pointer, passed with size 0.
    EXPECT_FALSE (readState (bytes.data(), (int) bytes.size()).has_value());
}

namespace
{
    // Builds a block by hand, so that the stored length can disagree with the text. Only its
    // lowest and highest byte can be chosen; the two between are zero. No closing zero is added,
    // unlike in written states.
    std::vector<unsigned char> header (unsigned char length0, unsigned char length3, const std::string& text)
    {
        std::vector<unsigned char> bytes { 0x56, 0x43, 0x32, 0x21, length0, 0, 0, length3 };
        bytes.insert (bytes.end(), text.begin(), text.end());
        return bytes;
    }

    // 38 characters long, which is the 38 passed as the stored length in the cases below.
    const std::string settings = "<MYPLUGINSETTINGS currentProgram=\"1\"/>";

    std::vector<unsigned char> packed (const std::string& text)
    {
        // The length goes into a single byte, so the text may have at most 255 characters.
        return header ((unsigned char) text.size(), 0, text);
    }
} // namespace

// A top length byte of 0x80 makes the length 0x80000026, which is negative as a signed 32-bit
// number. "TruncatedText" ends inside the first attribute's name. The UTF-8 cases are a first byte
// without its second, a second byte that is no continuation byte, and a two-byte form of a
// character that fits in one.
INSTANTIATE_TEST_SUITE_P (
    StateFormat, StateFormatRejects,
    ::testing::Values (RejectedBlock { "Empty", {} },
                       RejectedBlock { "EightBytes", header (1, 0, "") },
                       RejectedBlock { "WrongMagic", [] { auto b = header (38, 0, settings); b[0] = 0x57; return b; }() },
                       RejectedBlock { "ZeroLength", header (0, 0, settings) },
                       RejectedBlock { "NegativeLength", header (38, 0x80, settings) },
                       RejectedBlock { "NotXml", header (9, 0, "not xml!!") },
                       RejectedBlock { "OtherRoot", header (10, 0, "<OTHER a=\"1\"/>") },
                       RejectedBlock { "TruncatedText", header (20, 0, settings.substr (0, 20)) },
                       RejectedBlock { "CutUtf8Sequence", packed ("<MYPLUGINSETTINGS/>\xc3") },
                       RejectedBlock { "BadContinuationByte", packed ("<MYPLUGINSETTINGS a=\"\xc2\xdd\"/>") },
                       RejectedBlock { "OverlongUtf8", packed ("<MYPLUGINSETTINGS a=\"\xc0\xaf\"/>") },
                       RejectedBlock { "InnerProcessingInstruction",
                                       packed ("<MYPLUGINSETTINGS>x<?a?>y</MYPLUGINSETTINGS>") }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (StateFormat, AStoredLengthBeyondTheBlockReadsTheTextThatIsThere)
{
    // The header promises 255 characters where 38 follow, without a closing zero, so reading must
    // be bounded by the block's size and not by the stored length.
    const auto bytes = header (0xff, 0, settings);
    const auto restored = readState (bytes.data(), (int) bytes.size());
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->currentProgram, 1);
}

TEST (StateFormat, ReadsUtf8AndALeadingDeclaration)
{
    // The name holds characters of two, three and four bytes. No field is called "name", so it
    // must be skipped without losing uiWidth after it.
    const auto block = packXmlText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS "
                                    "name=\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\" uiWidth=\"700\"/>");
    const auto restored = readState (block.getData(), (int) block.getSize());
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->uiWidth, 700);
}

TEST (StateFormat, NamesMatchInAnyLetterCaseAndTheFirstMatchWins)
{
    // XML tells upper and lower case apart, so the two widths are different attributes to a
    // parser; when both match, the earlier 800 counts.
    const auto restored = readElement ("UIWIDTH=\"800\" uiwidth=\"900\" PARAMETER3=\"0.5\" CurrentProgram=\"4\"");
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->uiWidth, 800);
    EXPECT_EQ (restored->values[3], 0.5f);
    EXPECT_EQ (restored->currentProgram, 4);

    // The root element's name is matched in the same way.
    const auto block = packXmlText ("<myPluginSettings uiHeight=\"300\"/>");
    const auto lowerCaseTag = readState (block.getData(), (int) block.getSize());
    ASSERT_TRUE (lowerCaseTag.has_value());
    EXPECT_EQ (lowerCaseTag->uiHeight, 300);
}

TEST (StateFormat, MissingAttributesStayEmpty)
{
    const auto restored = readElement ("parameter0=\"0.25\"");
    ASSERT_TRUE (restored.has_value());
    // Missing must stay distinct from 0, since the processor fills a missing value from the
    // program slot.
    EXPECT_FALSE (restored->currentProgram.has_value());
    EXPECT_FALSE (restored->uiWidth.has_value());
    EXPECT_FALSE (restored->uiHeight.has_value());
    EXPECT_EQ (restored->values[0], 0.25f);
    for (int i = 1; i < numValues; ++i)
        EXPECT_FALSE (restored->values[(size_t) i].has_value()) << i;
}

struct ValueCase
{
    const char* text;
    // Empty means that the attribute counts as missing although it is there.
    std::optional<float> expected;
};

class StateFormatValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P (StateFormatValues, ReadAsFiniteValuesWithin0To1)
{
    const auto restored = readElement (juce::String ("parameter2=\"") + GetParam().text + "\"");
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->values[2], GetParam().expected);
}

// Text after a number is dropped, and "abc" reads as 0 instead of missing. 1e300 is finite as a
// double but beyond float, so it must be limited to 1 before it is narrowed; 1e999 overflows even
// a double and counts as missing.
INSTANTIATE_TEST_SUITE_P (StateFormat, StateFormatValues,
                          ::testing::Values (ValueCase { "0.", 0.0f }, ValueCase { ".5", 0.5f },
                                             ValueCase { " +0.75", 0.75f }, ValueCase { "2.5e-1xyz", 0.25f },
                                             ValueCase { "abc", 0.0f }, ValueCase { "-0.5", 0.0f },
                                             ValueCase { "7", 1.0f }, ValueCase { "1e300", 1.0f },
                                             ValueCase { "inf", std::nullopt }, ValueCase { "-INF", std::nullopt },
                                             ValueCase { "nan", std::nullopt },
                                             ValueCase { "1e999", std::nullopt }),
                          [] (const auto& info) {
                              // The index keeps the names unique once signs and points are gone:
                              // ".5" becomes "Case1_5" and "-0.5" becomes "Case5_05".
                              std::string name = "Case" + std::to_string (info.index) + "_";
                              // The cast is needed because isalnum() is undefined for negative
                              // char values.
                              for (const char* c = info.param.text; *c != 0; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                              return name;
                          });

TEST (StateFormat, LimitsTheEditorSizeAndOutOfRangeIntegers)
{
    const auto small = readElement ("uiWidth=\"10\" uiHeight=\"-300\" currentProgram=\"99999999999\"");
    ASSERT_TRUE (small.has_value());
    EXPECT_EQ (small->uiWidth, minUiWidth);
    EXPECT_EQ (small->uiHeight, minUiHeight);
    // Integers too large for an int stop at its limit and do not wrap to some valid program
    // number.
    EXPECT_EQ (small->currentProgram, std::numeric_limits<int>::max());

    // -2147483648 is the lowest int and still in range, though its digits without the sign are one
    // more than the highest int, so they cannot be collected in a positive int first.
    const auto large = readElement ("uiWidth=\"5000\" uiHeight=\"1e3\" currentProgram=\"-2147483648\"");
    ASSERT_TRUE (large.has_value());
    EXPECT_EQ (large->uiWidth, maxUiSize);
    EXPECT_EQ (large->uiHeight, minUiHeight); // "1e3" reads as 1, as integers always have
    EXPECT_EQ (large->currentProgram, std::numeric_limits<int>::min());
}
