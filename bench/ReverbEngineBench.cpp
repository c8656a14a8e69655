/*
 * Times the engine on its own in stereo blocks of 512 samples, once for each of 24 routine
 * numbers. A number unpacks into three mode parameters, and fixed seeds keep the input the same
 * from run to run.
 */
#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using corvane::Parameter;
using corvane::ReverbEngine;

constexpr int hostBlockSize = 512;

std::vector<float> seededNoise (std::uint32_t seed)
{
    std::vector<float> out (hostBlockSize);
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and map to -1 up to just under 1.
        x = (float) (seed >> 8) / 8388608.0f - 1.0f;
    }
    return out;
}

void selectRoutine (ReverbEngine& engine, int routine)
{
    // Routine 17 gives shift mode 4, reverb mode (17 % 12) / 3 = 1 and colour mode 1. The added
    // 0.5 aims at the middle of a mode's band, here 4.5 / 5 = 0.9, away from its edges.
    const int shiftGroup = routine % 3;
    engine.setParameter (Parameter::reverbMode, ((float) ((routine % 12) / 3) + 0.5f) / 4.0f);
    engine.setParameter (Parameter::shiftMode, ((float) (shiftGroup == 2 ? 4 : shiftGroup) + 0.5f) / 5.0f);
    engine.setParameter (Parameter::colorMode, ((float) (routine / 12) + 0.5f) / 2.0f);
}

void processRoutine (benchmark::State& state)
{
    auto engine = std::make_unique<ReverbEngine>();
    engine->setCoinFlipSeed (1u);
    for (int index = 0; index < corvane::numParameters; ++index)
        engine->initParameter (index);
    engine->setSampleRate (48000);
    for (int index = 0; index < corvane::numParameters; ++index)
        engine->setParameter (index, engine->getParameterDefaultValue (index));
    // Set after the defaults, which would otherwise overwrite it.
    engine->setParameter (Parameter::feedback, 0.7f);
    selectRoutine (*engine, (int) state.range (0));

    const auto left = seededNoise (1u), right = seededNoise (2u);
    std::vector<float> out0 (hostBlockSize), out1 (hostBlockSize);
    for (auto _ : state)
    {
        engine->process (left.data(), right.data(), out0.data(), out1.data(), hostBlockSize);
        benchmark::DoNotOptimize (out0.data());
        benchmark::DoNotOptimize (out1.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed ((std::int64_t) state.iterations() * hostBlockSize);
}

BENCHMARK (processRoutine)->DenseRange (0, 23);
} // namespace
