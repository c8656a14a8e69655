/*
 * Times one block of writing, fractional reading and advancing on a delay line. The reading
 * function is a template argument, so both interpolation kinds run through the same loop.
 */
#include "bench/BenchSignals.h"
#include "engine/ModulatedDelay.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace corvane;

// Write, read at a slowly moving fractional delay, advance: what the delay stage does per block.
template <void (*read) (ModulatedDelay&, float, float*) noexcept>
void delayRead (benchmark::State& state)
{
    ModulatedDelay line;
    const bench::NoiseBlock in (1u);
    alignas (16) float out[blockSize];
    float delay = 12000.25f;
    for (auto _ : state)
    {
        writeDelayBlock (line, in.samples);
        read (line, delay, out);
        line.advance();
        // At 0.37 per block the delay climbs from 12000.25 to 13000 in some 2700 blocks, then
        // starts over.
        delay = delay < 13000.0f ? delay + 0.37f : 12000.25f;
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * blockSize);
}

BENCHMARK (delayRead<&readDelayLinear>)->Name ("ModulatedDelay/readLinear");
BENCHMARK (delayRead<&readDelayAllpassInterp>)->Name ("ModulatedDelay/readAllpassInterp");
} // namespace
