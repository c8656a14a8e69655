// Heap bytes that one more plug-in instance holds once it is constructed and prepared, at 44.1, 48, 96 and
// 192 kHz, as counter "heapBytes" (how they are counted: tests/support/InstanceMemory.h). The timed loop is the
// set-up itself: construction, prepareToPlay and destruction. Part of processor_bench:
// build/bench/processor_bench --benchmark_filter=instanceMemory

#include <benchmark/benchmark.h>

#include "tests/support/InstanceMemory.h"

namespace
{
    void instanceMemory (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        const auto first = instancememory::makePreparedInstance ({ sampleRate });
        state.counters["heapBytes"] = (double) instancememory::heapBytesOfOneMoreInstance ({ sampleRate });

        for (auto _ : state)
            benchmark::DoNotOptimize (instancememory::makePreparedInstance ({ sampleRate }).get());
    }

    BENCHMARK (instanceMemory)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
} // namespace
