#include "bench/BenchSignals.h"
#include "engine/PitchShifter.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace corvane;

// One block through a shifter set up as the engine sets up its first one, shifting up a fifth.
void pitchShifter (benchmark::State& state)
{
    PitchShifter shifter;
    shifter.setSampleRate (48000.0f);
    shifter.setBlockSize (blockSize);
    shifter.line.resize (16300);
    shifter.setJitterMs (3.0f);
    shifter.setSmoothingMs (200.0f);
    shifter.setWindowMs (149.25f);
    shifter.setShift (7.0f);
    const bench::NoiseBlock in (3u);
    alignas (16) float out[blockSize];
    for (auto _ : state)
    {
        shifter.process (in.samples, out);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * blockSize);
}

BENCHMARK (pitchShifter);
} // namespace
