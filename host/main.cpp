// corvane-host: renders audio files through the plug-in, standing in for a host.

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/BlockSize.h"
#include "engine/EngineParameter.h"
#include "host/DemoSignal.h"
#include "host/HostStandIn.h"
#include "processor/Identity.h"

namespace
{
    constexpr double demoSampleRate = 48000.0;
    // The engine ignores a rate it cannot run and goes on at its last one, so a render at such a rate would
    // silently come out at another.
    constexpr double lowestSampleRate = 8000.0, highestSampleRate = corvane::maxSampleRate;
    constexpr int defaultBlockSize = 512;
    constexpr double defaultTailSeconds = 3.0;

    const char* const usage =
        "corvane-host [--input=FILE.wav] --output=FILE.wav [options]\n"
        "  renders FILE.wav (or, without --input, a built-in plucked-tone demo) through the plug-in\n"
        "  --rate=HZ             sample rate of the demo, 8000 .. 192000 (default 48000); a file keeps its own\n"
        "                        rate, which must lie in that range too\n"
        "  --block=N             host block size in samples (default 512)\n"
        "  --tail=SECONDS        silence appended to the input (default 3)\n"
        "  --program=N           program 0..7 to select before rendering\n"
        "  --<parameterId>=X     a parameter value 0..1, e.g. --feedback=0.8 (applied after the program)\n"
        "  --bypass              render with the host's bypass on\n"
        "  --load-state=FILE     restore a saved state before rendering\n"
        "  --save-state=FILE     save the state after rendering\n"
        "  --list-parameters     print the parameters with their defaults\n"
        "  --identity            print the plug-in identity\n";

    // The only exception type main catches: its message goes to stderr and the process exits with
    // code 1.
    struct Failure
    {
        juce::String message;
    };

    // Being noreturn, it lets a helper reject bad input in the middle of a function without
    // returning a dummy value. Unwinding then closes open streams and lets writeWav's temporary
    // file delete itself.
    [[noreturn]] void fail (const juce::String& message) { throw Failure { message }; }

    // The match is exact, case included, and -1 means there is no such parameter. The index found
    // also fits processor.getParameters(), because the QuilloryCorvane constructor adds its
    // parameters in index order.
    int parameterIndexFor (const juce::String& id)
    {
        for (int i = 0; i < corvane::numParameters; ++i)
            if (id == corvane::parameterTable[(size_t) i].id)
                return i;
        return -1;
    }

    bool isKnownOption (const juce::String& name)
    {
        // run refuses whatever is neither in this list nor a parameter id, so a new option has to
        // be added here before it can take effect.
        static const juce::StringArray options { "--input", "--output", "--rate", "--block", "--tail", "--program",
                                                 "--bypass", "--load-state", "--save-state", "--list-parameters",
                                                 "--identity", "--help" };
        return options.contains (name) || parameterIndexFor (name.fromFirstOccurrenceOf ("--", false, false)) >= 0;
    }

    juce::String optionName (const juce::ArgumentList::Argument& argument)
    {
        // Without a "=" the whole text comes back: "--feedback=0.8" gives "--feedback", while
        // "--bypass" stays as it is.
        return argument.text.upToFirstOccurrenceOf ("=", false, false);
    }

    // The fallback is returned as it stands; the range applies only to a value given on the
    // command line.
    double numberOption (const juce::ArgumentList& args, const juce::String& option, double fallback,
                         double minValue, double maxValue)
    {
        if (! args.containsOption (option))
            return fallback;

        // getDoubleValue drops trailing letters and reads plain words as 0, so "3dB" would pass as
        // 3. The character check stops such text first, while "1e3" is still read as 1000.
        const auto text = args.getValueForOption (option).trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
            fail (option + " needs a number, got \"" + text + "\"");

        const auto value = text.getDoubleValue();
        // The negated form also refuses a NaN, for which both comparisons are false. The limits
        // themselves are allowed values.
        if (! (value >= minValue && value <= maxValue))
            fail (option + " must lie within " + juce::String (minValue) + " .. " + juce::String (maxValue));
        return value;
    }

    void checkRunnableRate (const juce::File& input, double sampleRate)
    {
        // A file's rate comes from its header and has not been through numberOption, so it needs a
        // range check of its own. The lower limit itself passes: 8000 Hz runs, 7999 Hz fails.
        if (! (sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate))
            fail (input.getFullPathName() + " is at " + juce::String (sampleRate) + " Hz, a rate the plug-in cannot run: "
                  + "it runs at " + juce::String (lowestSampleRate) + " .. " + juce::String (highestSampleRate) + " Hz");
    }

    juce::File fileOption (const juce::ArgumentList& args, const juce::String& option)
    {
        const auto path = args.getValueForOption (option);
        if (path.isEmpty())
            fail (option + " needs a file name");
        // getChildFile keeps an absolute path as it is and resolves only a relative one against
        // the working directory.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Opens whatever JUCE's basic formats can read, not WAV alone. sampleRate is written only
    // after the checks have passed, so a failure leaves the caller's value as it was.
    juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
    {
        if (! file.existsAsFile())
            fail ("no such file: " + file.getFullPathName());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            fail ("cannot read audio from " + file.getFullPathName());
        if (reader->numChannels < 1 || reader->numChannels > 2)
            fail ("the input must have one or two channels: " + file.getFullPathName());
        // AudioBuffer counts its samples in int, so a greater length would be mangled by the casts
        // below.
        if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
            fail ("the input is too long: " + file.getFullPathName());

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        sampleRate = reader->sampleRate;
        return buffer;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        // Written to a temporary file first, so that a failed write leaves nothing behind.
        juce::TemporaryFile temporary (file);
        {
            // The enclosing block has to end before the temporary file replaces the target:
            // destroying the writer completes the WAV header and closes the stream.
            std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
            if (stream == nullptr)
                fail ("cannot write " + file.getFullPathName());

            juce::WavAudioFormat wav;
            // The writer is handed a raw pointer and takes ownership only if it is created. Until
            // then the unique_ptr keeps the stream, so a refusal still closes it; without the
            // release below, both would delete it. Samples are stored with 24 bits.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
            if (writer == nullptr)
                fail ("cannot write a WAV file at " + juce::String (sampleRate) + " Hz");
            stream.release(); // the writer owns it now
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
                fail ("cannot write " + file.getFullPathName());
        }
        if (! temporary.overwriteTargetFileWithTemporary())
            fail ("cannot write " + file.getFullPathName());
    }

    juce::MemoryBlock readStateFile (const juce::File& file)
    {
        // Only the reading is checked here, not the content: QuilloryCorvane::setStateInformation
        // returns without changing anything when the block does not parse as a state.
        juce::MemoryBlock state;
        if (! file.existsAsFile() || ! file.loadFileAsData (state))
            fail ("cannot read state file " + file.getFullPathName());
        return state;
    }

    void printIdentity()
    {
        using namespace identity;
        std::cout << "name: " << pluginName << "\ndescription: " << description << "\nmaker: " << maker
                  << " (" << makerCode << ")\nproduct code: " << productCode << "\nversion: " << versionString
                  << " (0x" << juce::String::toHexString (versionCode) << "), shown as " << versionText
                  << "\nLV2 URI: " << lv2Uri << "\nVST3 category: " << vst3Category
                  << "\nold-format values (that format is not built): category " << legacyCategory
                  << ", sample-rate support " << legacySampleRateSupport << ", group gestalt "
                  << legacyGroupGestalt << ", effect-type gestalts " << legacyEffectTypeGestalts[0] << " and "
                  << legacyEffectTypeGestalts[1] << ", state chunk \"" << legacyStateChunkId << "\" ("
                  << legacyStateChunkName << "), library " << legacyLibraryFileName << ", bypass control \""
                  << legacyBypassControlId << "\"\n";
        for (const auto& type : legacyEffectTypes)
            std::cout << "effect type " << type.code << ": " << type.inputs << " in, " << type.outputs
                      << " out, stem formats " << type.inputStemFormat << "/" << type.outputStemFormat << "\n";
    }

    void printParameters()
    {
        // Names and default texts are asked of a live processor, so one is created and prepared,
        // though no audio is rendered.
        HostStandIn host (2, demoSampleRate, defaultBlockSize);
        auto& processor = host.processor();
        for (auto* parameter : processor.getParameters())
            std::cout << parameter->getParameterIndex() << " " << parameter->getName (64) << " default "
                      << parameter->getText (parameter->getDefaultValue(), 16) << "\n";
    }

    void applyParameterOptions (const juce::ArgumentList& args, juce::AudioProcessor& processor)
    {
        for (const auto& argument : args.arguments)
        {
            const auto index = parameterIndexFor (optionName (argument).fromFirstOccurrenceOf ("--", false, false));
            if (index >= 0)
            {
                // The option is known to be present at this point, so the fallback of 0 is never
                // used. A parameter given without a value, such as "--feedback" alone, fails in
                // numberOption.
                const auto option = optionName (argument);
                const auto value = numberOption (args, option, 0.0, 0.0, 1.0);
                // The value does not reach the engine yet: setParameter stores it in the current
                // slot and flags it, and the next processBlock passes it on.
                processor.getParameters()[index]->setValueNotifyingHost ((float) value);
            }
        }
    }

    int run (const juce::ArgumentList& args)
    {
        // This comes before everything else, so a misspelt option stops the run even when --help
        // stands beside it.
        for (const auto& argument : args.arguments)
            if (! argument.isOption() || ! isKnownOption (optionName (argument)))
                fail ("unknown argument \"" + argument.text + "\"\n" + usage);

        if (args.containsOption ("--help"))
        {
            std::cout << usage;
            return 0;
        }
        if (args.containsOption ("--identity"))
        {
            printIdentity();
            return 0;
        }
        if (args.containsOption ("--list-parameters"))
        {
            printParameters();
            return 0;
        }
        if (! args.containsOption ("--output"))
            fail ("--output is missing\n" + juce::String (usage));

        const auto outputFile = fileOption (args, "--output");
        // The cast drops any fraction, so --block=512.7 renders in blocks of 512. The lower limit
        // of 1 keeps the block size from being zero.
        const auto blockSize = (int) numberOption (args, "--block", defaultBlockSize, 1, 65536);
        const auto tailSeconds = numberOption (args, "--tail", defaultTailSeconds, 0, 600);

        // With --input this is only a starting value, which readWav replaces with the file's own
        // rate.
        double sampleRate = numberOption (args, "--rate", demoSampleRate, lowestSampleRate, highestSampleRate);
        juce::AudioBuffer<float> input;
        if (args.containsOption ("--input"))
        {
            if (args.containsOption ("--rate"))
                fail ("--rate applies to the demo only: a file is rendered at its own rate");
            const auto inputFile = fileOption (args, "--input");
            input = readWav (inputFile, sampleRate);
            checkRunnableRate (inputFile, sampleRate);
        }
        else
        {
            input = makeDemoSignal (sampleRate);
        }

        // The processor also ignores program changes for a short time after a state has been
        // restored, so a --program applied right after --load-state could be dropped without
        // notice.
        if (args.containsOption ("--load-state") && args.containsOption ("--program"))
            fail ("--program and --load-state exclude each other: a restored state names its own program");

        juce::MemoryBlock stateToLoad;
        if (args.containsOption ("--load-state"))
            stateToLoad = readStateFile (fileOption (args, "--load-state"));

        // The silence gives the reverb time to ring out after the input ends. The default 3
        // seconds at 48000 Hz add 144000 samples; the longest tail, 600 seconds at 192000 Hz, is
        // 115200000 samples and still fits an int.
        const auto tailSamples = (int) std::lround (tailSeconds * sampleRate);
        juce::AudioBuffer<float> padded (input.getNumChannels(), input.getNumSamples() + tailSamples);
        // AudioBuffer does not zero its samples when it is created, so without this the tail would
        // feed leftover memory to the plug-in.
        padded.clear();
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            padded.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

        // The channel count decides how the processor reads its input: with one channel,
        // processBlock feeds the left input to both sides. The output is stereo either way.
        HostStandIn host (input.getNumChannels(), sampleRate, blockSize);
        host.loadState (stateToLoad);
        // setCurrentProgram copies the mix that is playing into the new slot, so the program's own
        // mix from the bank is not what renders. Use the mix parameter's option to set another.
        if (args.containsOption ("--program"))
            host.processor().setCurrentProgram ((int) numberOption (args, "--program", 0, 0, 7));
        // This has to follow the state and the program, because setParameter writes to the slot
        // that is current at the time. Applied earlier, the values could be overwritten by the
        // state or stay behind in a slot no longer selected.
        applyParameterOptions (args, host.processor());

        const auto output = host.render (padded, args.containsOption ("--bypass"));
        writeWav (outputFile, output, sampleRate);

        // The WAV file is already in place here, so a failure to save the state does not undo the
        // render.
        if (args.containsOption ("--save-state"))
        {
            const auto state = host.saveState();
            if (! fileOption (args, "--save-state").replaceWithData (state.getData(), state.getSize()))
                fail ("cannot write the state file");
        }

        // The peak is measured on the float buffer, before the conversion to 24 bits, so it can
        // read above 0 dBFS. Silence shows as -200.
        std::cout << "rendered " << output.getNumSamples() << " samples at " << sampleRate << " Hz, peak "
                  << juce::Decibels::gainToDecibels (output.getMagnitude (0, output.getNumSamples()), -200.0f)
                  << " dBFS -> " << outputFile.getFullPathName() << "\n";
        return 0;
    }
} // namespace

int main (int argc, char* argv[])
{
    // Declared outside the try block so that it outlives the processor created in run, whose timer
    // and destructor use JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        // ArgumentList keeps argv[0] apart as the executable's name, so run sees only the real
        // arguments.
        return run (juce::ArgumentList (argc, argv));
    }
    catch (const Failure& failure)
    {
        std::cerr << "corvane-host: " << failure.message << "\n";
        return 1;
    }
}
