// Feeds arbitrary bytes to the state restore and the factory-bank loader. Whatever arrives, nothing may crash,
// every value must stay within 0..1, a block the reader refuses must change nothing, and the state written
// afterwards must restore to exactly what it says.

#include "processor/FactoryBank.h"
#include "processor/QuilloryCorvane.h"
#include "processor/StateFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace
{
    void require (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "state fuzzer: %s\n", what);
            std::abort();
        }
    }

    void requireValuesInRange (QuilloryCorvane& processor)
    {
        for (const auto& slot : processor.programSlots)
            for (const auto& value : slot.values)
                require (value.load() >= 0.0f && value.load() <= 1.0f, "a slot value left 0..1");

        require (processor.getCurrentProgram() >= 0 && processor.getCurrentProgram() < processor.getNumPrograms(),
                 "the current program left 0..7");
        require (processor.uiWidth.load() >= corvane::state::minUiWidth
                     && processor.uiWidth.load() <= corvane::state::maxUiSize,
                 "the editor width left its range");
        require (processor.uiHeight.load() >= corvane::state::minUiHeight
                     && processor.uiHeight.load() <= corvane::state::maxUiSize,
                 "the editor height left its range");
    }

    struct Programs
    {
        std::vector<juce::String> names;
        std::vector<float> values;

        explicit Programs (QuilloryCorvane& processor)
        {
            for (int p = 0; p < processor.getNumPrograms(); ++p)
                names.push_back (processor.getProgramName (p));

            for (const auto& slot : processor.programSlots)
                for (const auto& value : slot.values)
                    values.push_back (value.load());
        }

        bool operator== (const Programs& other) const { return names == other.names && values == other.values; }
    };

    juce::MemoryBlock savedState (QuilloryCorvane& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    void loadBank (QuilloryCorvane& processor, const std::uint8_t* data, int sizeInBytes)
    {
        const Programs before (processor);
        processor.loadFactoryBank (data, sizeInBytes);
        requireValuesInRange (processor);

        if (! corvane::bank::readFactoryBank (data, sizeInBytes))
            require (Programs (processor) == before && processor.getCurrentProgram() == 0,
                     "a refused bank changed the programs");
    }

    void restoreState (QuilloryCorvane& processor, const std::uint8_t* data, int sizeInBytes)
    {
        const auto before = savedState (processor);
        processor.setStateInformation (data, sizeInBytes);
        requireValuesInRange (processor);

        if (! corvane::state::readState (data, sizeInBytes))
            require (savedState (processor) == before, "a refused state changed the saved state");
    }

    void requireStateReadsBack (QuilloryCorvane& processor)
    {
        juce::MemoryBlock written;
        processor.getStateInformation (written);

        const auto state = corvane::state::readState (written.getData(), (int) written.getSize());
        require (state.has_value(), "a written state does not read back");
        require (state->currentProgram == processor.getCurrentProgram(), "the program does not read back");
        require (state->uiWidth == processor.uiWidth.load() && state->uiHeight == processor.uiHeight.load(),
                 "the editor size does not read back");

        for (int i = 0; i < corvane::state::numValues; ++i)
            require (state->values[(size_t) i] == processor.getParameter (i), "a value does not read back");

        processor.setStateInformation (written.getData(), (int) written.getSize());
        juce::MemoryBlock rewritten;
        processor.getStateInformation (rewritten);
        require (rewritten == written, "restoring a written state changes it");
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: at exit JUCE's own statics are gone before function-local ones like these would be.
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    // Building the engine for every input would spend nearly all the time in its allocations, so one processor
    // is reset to the state it had after construction: the built-in bank and the state it then saved.
    static auto& processor = *new QuilloryCorvane();
    static const auto builtInBank = [] {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (corvane::bank::getFactoryBankXml()), block);
        return block;
    }();
    static const auto initialState = [] {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }();

    processor.loadFactoryBank (builtInBank.getData(), (int) builtInBank.getSize());
    processor.setStateInformation (initialState.getData(), (int) initialState.getSize());

    const auto sizeInBytes = (int) std::min<std::size_t> (size, 1 << 24);
    loadBank (processor, data, sizeInBytes);
    restoreState (processor, data, sizeInBytes);
    requireStateReadsBack (processor);
    return 0;
}
