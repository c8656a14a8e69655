/*
 * Checks how programs, saved states and factory banks move values between the program slots, the
 * shown parameters and the engine. Most tests change the processor, save or restore a block, and
 * compare all twelve values at once with a table of expected ones. A program change and a restore
 * treat the mix, value 0, differently, and a restore blocks program changes for a short time, so
 * the tests run on a clock they set themselves. The audio tests at the end prove that the engine
 * plays the mix that is shown.
 */
#include "tests/processor/ProcessorFixture.h"

#include "processor/StateFormat.h"

#include <array>
#include <vector>

namespace
{
    // The values that program 0 shows after construction; they are compared with a tolerance,
    // while the bank's own values below are compared exactly.
    const float engineDefaults[] = { 0.5f, 1.0f, 0.0f, 0.91f / 0.99f, 0.5f, 0.0f,
                                     (8000.0f - 100.0f) / (15000.0f - 100.0f), 0.1f, 0.3f, 0.0f, 0.0f, 0.0f };

    // "BigReverse" and "DeepBlueDay" as the built-in bank holds them, value 0 being the bank's default mix.
    const std::array<float, 12> bigReverse { 0.8f, 1.0f, 0.0f, 0.624242425f, 1.0f, 0.0f,
                                             0.5f, 0.1f, 0.10f, 0.0f, 0.333333343f, 0.0f };
    const std::array<float, 12> deepBlueDay { 0.8f, 1.0f, 0.81f, 0.9111116f, 0.7f, 0.0f,
                                              0.4476f, 0.1f, 0.10f, 0.5f, 0.20003f, 1.0f };

    // Each value is a sum of few powers of two, such as 0.125 or 0.75, so its short decimal form
    // is exact and the text can be saved again byte for byte.
    const std::string savedStateExample =
        "<MYPLUGINSETTINGS pluginVersion=\"1\" currentProgram=\"2\" parameter0=\"0.5\" parameter1=\"1\" "
        "parameter2=\"0.75\" parameter3=\"0.25\" parameter4=\"0.5\" parameter5=\"0\" parameter6=\"0.5\" "
        "parameter7=\"0.125\" parameter8=\"0.25\" parameter9=\"0.5\" parameter10=\"0.25\" parameter11=\"1\" "
        "uiWidth=\"694\" uiHeight=\"275\"/>";

    // The processor reads the time through a plain function that holds no state, so the time
    // itself lives at file scope and carries over from test to test.
    juce::uint32 testClockMs = 0;
    juce::uint32 readTestClock() { return testClockMs; }

    juce::MemoryBlock stateWith (const juce::String& attributes)
    {
        return corvane::state::packXmlText ("<MYPLUGINSETTINGS " + attributes + "/>");
    }

    // Records what the host's parameter listeners hear.
    struct HostParameterListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
        }
        // The listener interface requires this override; the tests look at parameter values only.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<std::pair<int, float>> changes;
    };
} // namespace

class ProgramsAndStateTest : public ProcessorTest
{
protected:
    ProgramsAndStateTest()
    {
        // Set anew for each test, as others move the clock, one of them to just past its wrap. It
        // is set before the processor can read it.
        testClockMs = 100000;
        processor.setMillisecondClock (&readTestClock);
        takeChangeMessages();
    }

    void restore (const juce::MemoryBlock& state) { processor.setStateInformation (state.getData(), (int) state.getSize()); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // What the host sees through getParameter(), as opposed to slotValues(), which reads what a
    // program slot stores. The two can differ.
    std::array<float, 12> shownValues()
    {
        std::array<float, 12> values {};
        for (int i = 0; i < 12; ++i)
            values[(size_t) i] = processor.getParameter (i);
        return values;
    }

    static std::array<float, 12> slotValues (const ProgramSlot& slot)
    {
        // The slot's values are atomic, so they are copied one by one into a plain array that can
        // be compared and printed.
        std::array<float, 12> values {};
        for (int i = 0; i < 12; ++i)
            values[(size_t) i] = slot.values[(size_t) i].load();
        return values;
    }
};

TEST_F (ProgramsAndStateTest, StartsWithTheBuiltInBankAndTheEngineDefaultsInProgram0)
{
    EXPECT_EQ (processor.getNumPrograms(), 8);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "BlackHole");
    EXPECT_EQ (processor.getProgramName (7), "OctaveUpDown");
    EXPECT_EQ (processor.getProgramName (8), "Invalid");
    EXPECT_EQ (processor.getProgramName (-1), "Invalid");

    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR (processor.getParameter (i), engineDefaults[i], 1.0e-6f) << i;
    EXPECT_EQ (slotValues (processor.programSlots[5]), bigReverse);
    // Starts at 1 because program 0 shows the engine's default mix of 0.5 instead of the bank's
    // 0.8.
    for (int p = 1; p < 8; ++p)
        EXPECT_EQ (processor.programSlots[(size_t) p].values[0].load(), 0.8f) << p;
}

TEST_F (ProgramsAndStateTest, RenamesOnlyValidProgramsWithoutAChangeMessage)
{
    processor.changeProgramName (2, "Mine");
    processor.changeProgramName (8, "Lost");
    processor.changeProgramName (-1, "Lost");
    EXPECT_EQ (processor.getProgramName (2), "Mine");
    // Looks through the whole bank, since an index limited to the valid range would have renamed
    // program 0 or 7.
    for (int p = 0; p < 8; ++p)
        EXPECT_NE (processor.getProgramName (p), "Lost");
    EXPECT_EQ (takeChangeMessages(), 0);
}

TEST_F (ProgramsAndStateTest, AProgramChangeAppliesTheProgramButKeepsTheMixThatPlays)
{
    // 0.3 is neither the default 0.5 nor the 0.8 of slot 5, so the checks below can tell which of
    // the three was kept.
    processor.setParameter (0, 0.3f);
    takeChangeMessages();

    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    // One message stands for the whole program change, however many values it moved.
    EXPECT_EQ (takeChangeMessages(), 1);

    auto expected = bigReverse;
    expected[0] = 0.3f;
    EXPECT_EQ (shownValues(), expected);

    // The mix must survive in the saved state too; otherwise a reload would bring back the slot's
    // 0.8.
    const auto saved = save();
    const auto state = corvane::state::readState (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->values[0], 0.3f);
}

TEST_F (ProgramsAndStateTest, ProgramChangesOutsideTheBankAreIgnored)
{
    for (int index : { 8, -1 })
        processor.setCurrentProgram (index);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (takeChangeMessages(), 0);
}

TEST_F (ProgramsAndStateTest, AProgramChangeTellsTheHostOfEveryValueItChanged)
{
    HostParameterListener host;
    processor.addListener (&host);
    processor.setCurrentProgram (5);
    // The listener is a local object and the processor keeps a pointer to it, so it is removed
    // before it goes away. No message is dispatched before the comparison, so the calls must
    // arrive within setCurrentProgram() itself.
    processor.removeListener (&host);

    std::vector<std::pair<int, float>> expected;
    // Starts at 1 because the mix is kept. Of the rest only indexes 3, 4, 6, 8 and 10 differ from
    // the defaults, so five calls are expected, in rising order and with none for unchanged
    // values.
    for (int i = 1; i < 12; ++i)
        if (bigReverse[(size_t) i] != engineDefaults[i])
            expected.push_back ({ i, bigReverse[(size_t) i] });
    EXPECT_EQ (host.changes, expected);
}

TEST_F (ProgramsAndStateTest, ProgramChangesAreIgnoredJustAfterAStateRestore)
{
    restore (save());
    takeChangeMessages();

    // 150 ms after the restore a program change is still ignored, 250 ms after it is accepted, so
    // the guard ends somewhere between.
    testClockMs += 150;
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (takeChangeMessages(), 0);

    // Only 100 ms after the ignored attempt, so that attempt must not have started the guard
    // again.
    testClockMs += 100;
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (takeChangeMessages(), 1);
}

TEST_F (ProgramsAndStateTest, TheGuardSurvivesAWrapOfTheClock)
{
    // 256 ms before the 32-bit counter wraps. The elapsed time comes out right as an unsigned
    // difference, 0x10 - 0xffffff00 = 0x110 = 272; comparing the two times directly would place
    // the restore in the future.
    testClockMs = 0xffffff00u;
    restore (save());
    testClockMs = 0x00000010u; // 272 ms later
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

TEST_F (ProgramsAndStateTest, ReadsTheExampleStateAndWritesItBackUnchanged)
{
    const auto block = corvane::state::packXmlText (savedStateExample);
    // 8 bytes of header, 291 of text and a closing zero. The length in the header counts the text
    // alone: 0x23, 0x01 is 0x0123 = 291, low byte first.
    ASSERT_EQ (block.getSize(), 300u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + 8),
               (std::vector<unsigned char> { 0x56, 0x43, 0x32, 0x21, 0x23, 0x01, 0x00, 0x00 }));

    restore (block);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (processor.getParameter (9), 0.5f);
    EXPECT_EQ (processor.getParameter (10), 0.25f);
    EXPECT_EQ (processor.getParameter (11), 1.0f);
    EXPECT_EQ (save(), block);
}

TEST_F (ProgramsAndStateTest, TheStateAfterConstructionHoldsTheDefaults)
{
    const auto saved = save();
    const auto state = corvane::state::readState (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->currentProgram, 0);
    EXPECT_EQ (state->uiWidth, 694);
    EXPECT_EQ (state->uiHeight, 275);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR (*state->values[(size_t) i], engineDefaults[i], 1.0e-6f) << i;
}

TEST_F (ProgramsAndStateTest, AStateRestoresIntoASecondProcessor)
{
    // The program comes first, since changing it afterwards would replace values 1 to 11 with the
    // slot's.
    processor.setCurrentProgram (6);
    // Most of these have no exact binary form, so they come back equal only if the text carries
    // enough digits.
    const float values[] = { 0.1f, 0.2f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f, 0.99f, 0.75f, 0.5f, 1.0f };
    for (int i = 0; i < 12; ++i)
        processor.setParameter (i, values[i]);
    processor.uiWidth = 900;
    processor.uiHeight = 400;
    const auto saved = save();

    QuilloryCorvane second;
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (second.getCurrentProgram(), 6);
    EXPECT_EQ (second.uiWidth.load(), 900);
    EXPECT_EQ (second.uiHeight.load(), 400);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (second.getParameter (i), values[i]) << i;

    // Saving from the second processor must give the same bytes, so repeated saving and loading
    // does not drift.
    juce::MemoryBlock savedAgain;
    second.getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, saved);
}

TEST_F (ProgramsAndStateTest, BadStatesChangeNothing)
{
    // Moved off its default of 0.5, so that a restore that resets values is noticed as well as one
    // that applies some.
    processor.setParameter (4, 0.2f);
    takeChangeMessages();
    const auto before = save();

    // In order: a header without text, a changed first byte, a stored length of zero, another root
    // element whose attributes would otherwise be usable, and text that is not XML.
    const std::vector<juce::MemoryBlock> badStates {
        juce::MemoryBlock (before.getData(), 8),
        [&] { auto b = before; static_cast<char*> (b.getData())[0] = 0x57; return b; }(),
        [&] { auto b = before; juce::zeromem (juce::addBytesToPointer (b.getData(), 4), 4); return b; }(),
        corvane::state::packXmlText ("<OTHERSETTINGS currentProgram=\"3\" parameter4=\"0.9\"/>"),
        corvane::state::packXmlText ("MYPLUGINSETTINGS currentProgram=3"),
    };

    for (const auto& bad : badStates)
    {
        restore (bad);
        EXPECT_EQ (save(), before);
        EXPECT_EQ (takeChangeMessages(), 0);
    }

    // The clock has not moved since the rejected restores, so a guard started by one of them would
    // block this change.
    processor.setCurrentProgram (3); // no restore happened, so no guard either
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

TEST_F (ProgramsAndStateTest, AMissingValueIsTheCurrentSlotsOwn)
{
    restore (stateWith ("currentProgram=\"3\" parameter2=\"0.5\""));
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    // All values but the given one come from slot 3, including its mix of 0.8: unlike a program
    // change, a restore does not keep the mix that was playing.
    auto expected = deepBlueDay;
    expected[2] = 0.5f;
    EXPECT_EQ (shownValues(), expected);
    EXPECT_EQ (takeChangeMessages(), 1);
}

TEST_F (ProgramsAndStateTest, ARestoredValueEqualToTheEnginesIsKeptAndSavedAgain)
{
    // The engine already runs with feedback 0; the slot of "DeepBlueDay" holds 0.81.
    restore (stateWith ("currentProgram=\"3\" parameter2=\"0\""));
    EXPECT_EQ (processor.getParameter (2), 0.0f);

    // The saved state is checked besides the shown value, because a restore that skips values the
    // engine already has could leave 0.81 in the slot.
    const auto saved = save();
    const auto state = corvane::state::readState (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->values[2], 0.0f);
}

TEST_F (ProgramsAndStateTest, AProgramOutsideTheBankKeepsTheCurrentOneAndAppliesTheRest)
{
    // A number outside the bank must not be limited to it, which would select program 7 or 0, nor
    // make the whole state fail.
    for (const char* program : { "12", "-1" })
    {
        restore (stateWith (juce::String ("currentProgram=\"") + program + "\" parameter1=\"0.25\" uiWidth=\"800\""));
        EXPECT_EQ (processor.getCurrentProgram(), 0) << program;
        EXPECT_EQ (processor.getParameter (1), 0.25f) << program;
        EXPECT_EQ (processor.uiWidth.load(), 800) << program;
    }
}

TEST_F (ProgramsAndStateTest, UnusableValuesCountAsMissingAndSizesAreLimited)
{
    const auto before = shownValues();
    // "1e999" overflows to infinity and counts as missing like "inf" and "nan", so those values
    // stay. 7 and -3 are finite and are limited to 1 and 0.
    restore (stateWith ("parameter1=\"inf\" parameter2=\"1e999\" parameter3=\"nan\" parameter4=\"7\" "
                        "parameter5=\"-3\" UIWIDTH=\"100000\" uiheight=\"1\""));

    auto expected = before;
    expected[4] = 1.0f;
    expected[5] = 0.0f;
    EXPECT_EQ (shownValues(), expected);
    EXPECT_EQ (processor.uiWidth.load(), corvane::state::maxUiSize);
    EXPECT_EQ (processor.uiHeight.load(), corvane::state::minUiHeight);
}

TEST_F (ProgramsAndStateTest, LoadsABankIntoTheSlots)
{
    // Five programs for eight slots: two have names, three are empty, and slots 5 to 7 get nothing
    // and must keep the built-in programs.
    const auto fivePrograms = corvane::state::packXmlText (
        "<corvaneXML curprogram=\"9\"><programs><program programname=\"A\" mix=\"0.1\"/><program/><program/>"
        "<program/><program programname=\"E\"/></programs></corvaneXML>");
    // Moves away from program 0, so that the return to it below is the work of the load.
    processor.setCurrentProgram (4);
    processor.loadFactoryBank (fivePrograms.getData(), (int) fivePrograms.getSize());

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "A");
    // The bank's mix is taken over here, where a program change would have kept the playing one.
    EXPECT_EQ (processor.getParameter (0), 0.1f);
    EXPECT_EQ (processor.getProgramName (1), "Not Saved");
    EXPECT_EQ (processor.getProgramName (4), "E");
    EXPECT_EQ (processor.getProgramName (5), "BigReverse");
    EXPECT_EQ (slotValues (processor.programSlots[5]), bigReverse);

    const char notABank[] = "not a bank at all";
    processor.setCurrentProgram (2);
    // Text that is no bank must leave the names from the first load in place, while program 0 is
    // again the current one.
    processor.loadFactoryBank (notABank, (int) sizeof (notABank));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "A");
}

class ProgramsAndStateAudioTest : public ProgramsAndStateTest
{
protected:
    // With a fully dry mix the processor returns its input unchanged, so this shows which mix the engine runs.
    bool engineRunsDry()
    {
        // Prepares after the test has set its state, so the mix must still be in force once the
        // engine has been prepared.
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);

        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, 256);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);
        // process() overwrites the buffer, so the input is copied first.
        const auto input = buffer;
        process (buffer);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample (channel, i) != input.getSample (channel, i))
                    return false;
        return true;
    }
};

TEST_F (ProgramsAndStateAudioTest, ARestoredStateReachesTheEngine)
{
    // Slot 1 holds a mix of 0.8, so the run is dry only if the 0 from the state reaches the
    // engine.
    restore (stateWith ("currentProgram=\"1\" parameter0=\"0\""));
    EXPECT_TRUE (engineRunsDry());
}

TEST_F (ProgramsAndStateAudioTest, AProgramChangeKeepsTheDryMixPlayingAndShown)
{
    processor.setParameter (0, 0.0f);
    processor.setCurrentProgram (5);
    // Shown and played mix are checked together: with the 0.8 of slot 5 in just one of them, the
    // display and the sound would disagree.
    EXPECT_EQ (processor.getParameter (0), 0.0f);
    EXPECT_TRUE (engineRunsDry());
}
