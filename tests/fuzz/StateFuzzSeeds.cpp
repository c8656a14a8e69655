// Writes the state fuzzer's starting corpus into a folder: a valid state and the built-in bank, and every hostile
// form small enough for the fuzzer's inputs, once as a state and once as a bank.
//   state_fuzz_seeds FOLDER

#include "processor/FactoryBank.h"
#include "processor/StateFormat.h"
#include "tests/support/HostileDocuments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
    bool write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
    {
        return folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: state_fuzz_seeds FOLDER\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
        return 1;

    corvane::state::SavedState state;
    state.currentProgram = 2;
    state.values = { 0.5f, 1.0f, 0.75f, 0.25f, 0.5f, 0.0f, 0.5f, 0.125f, 0.25f, 0.5f, 0.25f, 1.0f };

    // The bank as it is built in, and as the processor packs it after JUCE's reader and writer.
    juce::MemoryBlock bankAsWrittenByJuce;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (corvane::bank::getFactoryBankXml()), bankAsWrittenByJuce);

    bool written = write (folder, "state", corvane::state::writeState (state))
                   && write (folder, "bank", corvane::state::packXmlText (corvane::bank::getFactoryBankXml()))
                   && write (folder, "bank-written-by-juce", bankAsWrittenByJuce);

    for (const auto& form : hostile::forms)
    {
        if (form.large)
            continue;

        for (const char* root : { "MYPLUGINSETTINGS", "corvaneXML" })
        {
            const auto text = form.build (root);
            written = written
                      && write (folder, juce::String (form.name) + "-" + root,
                                corvane::state::packXmlText (text.data(), text.size()));
        }
    }

    return written ? 0 : 1;
}
