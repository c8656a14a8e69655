// The plug-in as a host runs it: processBlock at 48 kHz stereo, for every routine and two host block sizes,
// beside JUCE's own reverb as a reference. Each result carries "realtime", seconds of audio per second of CPU;
// 400 means 0.25 % of one core per instance. The silent/signal pairs show whether a dying tail (denormals) costs
// more than music does.

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include "bench/PreparedProcessor.h"

#include <memory>
#include <string>

namespace
{
    using corvane::bench::fillNoise;
    using corvane::bench::PreparedProcessor;
    constexpr double sampleRate = corvane::bench::processorSampleRate;
    const int hostBlockSizes[] = { 64, 512 };

    enum class Input
    {
        signal,
        silence
    };

    void reportRealtime (benchmark::State& state, int blockSize)
    {
        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                         benchmark::Counter::kIsRate);
    }

    void benchmarkRoutine (benchmark::State& state, routines::Routine routine, int blockSize, Input input)
    {
        PreparedProcessor prepared (routine, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (9);

        // A loaded tail first; for the silent case it then dies away into the range where denormals would form.
        prepared.run (2.0, buffer, random, 0.5f);
        if (input == Input::silence)
            prepared.run (20.0, buffer, random, 0.0f);

        // Hosts reuse one buffer; fresh noise per block would measure the random generator instead.
        fillNoise (buffer, random, input == Input::signal ? 0.5f : 0.0f);
        const auto source = buffer;
        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            prepared.processor.processBlock (buffer, prepared.midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        reportRealtime (state, blockSize);
    }

    void benchmarkJuceReverb (benchmark::State& state, int blockSize)
    {
        juce::dsp::Reverb reverb;
        reverb.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (9);
        fillNoise (buffer, random, 0.5f);
        const auto source = buffer;
        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            juce::dsp::AudioBlock<float> block (buffer);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        reportRealtime (state, blockSize);
    }

    void registerBenchmarks()
    {
        for (int blockSize : hostBlockSizes)
        {
            for (const auto& routine : routines::all())
                benchmark::RegisterBenchmark (("processBlock/" + routine.name() + "/" + std::to_string (blockSize)).c_str(),
                                              benchmarkRoutine, routine, blockSize, Input::signal);
            benchmark::RegisterBenchmark (("juce::dsp::Reverb/" + std::to_string (blockSize)).c_str(),
                                          benchmarkJuceReverb, blockSize);
        }

        for (const auto& routine : routines::all())
            for (auto input : { Input::signal, Input::silence })
                benchmark::RegisterBenchmark (("input/" + routine.name() + (input == Input::signal ? "/signal" : "/silence")).c_str(),
                                              benchmarkRoutine, routine, 512, input);
    }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
