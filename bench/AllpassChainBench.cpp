#include "bench/BenchSignals.h"
#include "engine/AllpassChain.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace corvane;

// One block through a long chain (8 stages) at 48 kHz with the modulation on; range 0 is linear,
// 1 allpass interpolation.
void allpassChain (benchmark::State& state)
{
    const float tableMs[] = { 20.0f, 24.0f, 29.0f, 35.0f, 42.0f, 51.0f, 61.0f, 74.0f };
    AllpassChain chain;
    chain.setStageDelaysMs (tableMs);
    chain.setModDepthMs (3.0f);
    CoinFlipGenerator generator { 1u };
    const bench::NoiseBlock in (2u);
    alignas (16) float out[blockSize];
    const auto interpolation = state.range (0) == 0 ? Interpolation::linear : Interpolation::allpass;
    for (auto _ : state)
    {
        chain.process (in.samples, out, interpolation, generator);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * blockSize);
}

BENCHMARK (allpassChain)->DenseRange (0, 1);
} // namespace
