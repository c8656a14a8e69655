// Instructions per stereo frame of the plug-in's processBlock for every routine, beside juce::dsp::Reverb's, at
// 48 kHz with host blocks of 512, counted by callgrind in one run. Unlike times on a shared machine, the counts
// repeat from run to run.
//
//   processor_instructions [--warm-up SECONDS]
//
// Run as is, the program starts itself under valgrind's callgrind, which counts only inside the process calls,
// and prints the table. Each routine first runs SECONDS of noise uncounted (default 8: past the chains' first
// coin flips, with the smoothed values settled), then 2 s of noise are counted; --warm-up 0 counts the first 2 s
// after set-up, while every smoothed value still glides.

#include "bench/PreparedProcessor.h"

#include <juce_dsp/juce_dsp.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
    using corvane::bench::fillNoise;
    using corvane::bench::PreparedProcessor;
    using corvane::bench::processorSampleRate;

    constexpr int hostBlockSize = 512;
    constexpr double countedSeconds = 2.0;
    constexpr int countedBlocks = (int) (countedSeconds * processorSampleRate) / hostBlockSize;
    const std::string reference = "juce::dsp::Reverb";

    // Counts the instructions of process() over the counted blocks, fresh noise in each, under the given name.
    template <typename Process>
    void count (const std::string& name, juce::AudioBuffer<float>& buffer, juce::Random& random, Process&& process)
    {
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        for (int n = 0; n < countedBlocks; ++n)
        {
            fillNoise (buffer, random, 0.5f);
            CALLGRIND_TOGGLE_COLLECT;
            process();
            CALLGRIND_TOGGLE_COLLECT;
        }
        CALLGRIND_DUMP_STATS_AT (name.c_str());
        CALLGRIND_STOP_INSTRUMENTATION;
    }

    void measure (double warmUpSeconds)
    {
        juce::AudioBuffer<float> buffer (2, hostBlockSize);
        for (const auto& routine : routines::all())
        {
            PreparedProcessor prepared (routine, hostBlockSize);
            juce::Random random (9);
            prepared.run (warmUpSeconds, buffer, random, 0.5f);
            count (routine.name(), buffer, random, [&] { prepared.processor.processBlock (buffer, prepared.midi); });
        }

        juce::dsp::Reverb reverb;
        reverb.prepare ({ processorSampleRate, (juce::uint32) hostBlockSize, 2 });
        juce::Random random (9);
        count (reference, buffer, random, [&]
        {
            juce::dsp::AudioBlock<float> block (buffer);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        });
    }

    // The dump files callgrind wrote, by the name each was dumped under, as instructions counted.
    std::map<std::string, double> readDumps (const std::filesystem::path& directory)
    {
        std::map<std::string, double> counts;
        for (const auto& entry : std::filesystem::directory_iterator (directory))
        {
            std::ifstream file (entry.path());
            std::string line, name;
            double total = -1.0;
            for (; std::getline (file, line);)
            {
                const std::string trigger = "desc: Trigger: Client Request: ";
                if (line.rfind (trigger, 0) == 0)
                    name = line.substr (trigger.size());
                else if (line.rfind ("totals: ", 0) == 0 || line.rfind ("summary: ", 0) == 0)
                    total = std::atof (line.substr (line.find (' ') + 1).c_str());
            }
            if (! name.empty() && total >= 0.0)
                counts[name] = total;
        }
        return counts;
    }

    int runUnderCallgrind (const std::string& warmUp)
    {
        const auto directory
            = std::filesystem::temp_directory_path() / ("processor-instructions-" + std::to_string (getpid()));
        std::filesystem::create_directories (directory);
        const std::string command = "valgrind --tool=callgrind --quiet --instr-atstart=no --collect-atstart=no"
                                    " --callgrind-out-file='" + (directory / "callgrind.out").string() + "' '"
                                    + std::filesystem::read_symlink ("/proc/self/exe").string() + "' --measure "
                                    + warmUp;
        const int status = std::system (command.c_str());
        const auto counts = readDumps (directory);
        std::filesystem::remove_all (directory);
        if (status != 0 || counts.count (reference) == 0)
        {
            std::fprintf (stderr, "callgrind did not finish (is valgrind installed?)\n");
            return 1;
        }

        const double frames = (double) countedBlocks * hostBlockSize;
        const double referencePerFrame = counts.at (reference) / frames;
        std::printf ("%-32s %14s %10s\n", "48 kHz, host blocks of 512", "per frame", "/ Reverb");
        for (const auto& routine : routines::all())
        {
            const double perFrame = counts.at (routine.name()) / frames;
            std::printf ("%-32s %14.1f %10.3f\n", routine.name().c_str(), perFrame, perFrame / referencePerFrame);
        }
        std::printf ("%-32s %14.1f %10.3f\n", reference.c_str(), referencePerFrame, 1.0);
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    // How the program runs itself under callgrind.
    if (arguments.size() == 2 && arguments[0] == "--measure")
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        measure (std::atof (arguments[1].c_str()));
        return 0;
    }

    if (arguments.empty())
        return runUnderCallgrind ("8");
    if (arguments.size() == 2 && arguments[0] == "--warm-up")
        return runUnderCallgrind (arguments[1].c_str());
    std::fprintf (stderr, "usage: %s [--warm-up SECONDS]\n", argv[0]);
    return 2;
}
