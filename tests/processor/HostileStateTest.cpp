// State restores as a host runs them, on a thread of its own, here with a 256 KB stack: less than hosts give.
// A hostile block must come back (within ctest's timeout) and change nothing; a valid block through the same road
// must be applied, so that the test cannot pass by restoring nothing at all.

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/HostileDocuments.h"

#include "processor/StateFormat.h"

#include <pthread.h>

#include <functional>
#include <vector>

namespace
{
    constexpr size_t hostStackSize = 256 * 1024;

    // Runs the function to its end on a new thread with that stack; false when no such thread could start.
    bool runOnThreadWithStack (size_t stackSize, std::function<void()> function)
    {
        pthread_attr_t attributes;
        if (pthread_attr_init (&attributes) != 0)
            return false;

        pthread_t thread;
        const bool started = pthread_attr_setstacksize (&attributes, stackSize) == 0
                             && pthread_create (
                                    &thread, &attributes,
                                    [] (void* f) -> void* {
                                        (*static_cast<std::function<void()>*> (f))();
                                        return nullptr;
                                    },
                                    &function)
                                    == 0;
        pthread_attr_destroy (&attributes);
        return started && pthread_join (thread, nullptr) == 0;
    }

    juce::MemoryBlock packed (const std::string& text) { return corvane::state::packXmlText (text.data(), text.size()); }

    juce::uint32 longAfterStart() { return 100000; } // no program-change guard left from construction
} // namespace

class HostileStateTest : public ProcessorTest
{
protected:
    HostileStateTest()
    {
        // Away from the defaults, so that a restore that reset anything would show.
        processor.setMillisecondClock (&longAfterStart);
        processor.setCurrentProgram (3);
        processor.setParameter (4, 0.2f);
        processor.uiWidth = 800;
        takeChangeMessages();
    }

    void restoreOnHostThread (const juce::MemoryBlock& block)
    {
        ASSERT_TRUE (runOnThreadWithStack (hostStackSize, [&] {
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }));
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    std::vector<float> allSlotValues() const
    {
        std::vector<float> values;
        for (const auto& slot : processor.programSlots)
            for (const auto& value : slot.values)
                values.push_back (value.load());
        return values;
    }
};

TEST_F (HostileStateTest, AValidStateIsApplied)
{
    corvane::state::SavedState valid;
    valid.currentProgram = 6;
    for (int i = 0; i < corvane::numParameters; ++i)
        valid.values[(size_t) i] = (float) (i + 1) / 16.0f;
    valid.uiWidth = 1000;
    const auto block = corvane::state::writeState (valid);
    ASSERT_NE (save(), block);

    restoreOnHostThread (block);
    EXPECT_EQ (save(), block);
    EXPECT_EQ (takeChangeMessages(), 1);
}

class HostileStateRestore : public HostileStateTest, public ::testing::WithParamInterface<hostile::Form>
{
};

TEST_P (HostileStateRestore, ChangesNothing)
{
    const auto block = packed (GetParam().build ("MYPLUGINSETTINGS"));
    const auto stateBefore = save();
    const auto slotsBefore = allSlotValues();

    restoreOnHostThread (block);
    EXPECT_EQ (save(), stateBefore);
    EXPECT_EQ (allSlotValues(), slotsBefore);
    EXPECT_EQ (takeChangeMessages(), 0);
}

INSTANTIATE_TEST_SUITE_P (HostileStateTest, HostileStateRestore, ::testing::ValuesIn (hostile::forms),
                          [] (const auto& info) { return std::string (info.param.name); });
