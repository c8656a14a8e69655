#pragma once

#include "engine/ReverbEngine.h"
#include "tests/engine/TestSignals.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane::test
{
constexpr int testSampleRate = 48000;
constexpr std::uint32_t testSeed = 20261227u;

// An engine set up the way the processor sets it up: records reset, a sample rate, table defaults applied.
inline std::unique_ptr<ReverbEngine> makeEngine (std::uint32_t seed = testSeed, int sampleRate = testSampleRate)
{
    auto engine = std::make_unique<ReverbEngine>();
    engine->setCoinFlipSeed (seed);
    for (int index = 0; index < numParameters; ++index)
        engine->initParameter (index);
    engine->setSampleRate (sampleRate);
    for (int index = 0; index < numParameters; ++index)
        engine->setParameter (index, engine->getParameterDefaultValue (index));
    return engine;
}

// The normalized value that selects a mode index (the middle of its step).
inline float modeValue (int modeIndex, int numModes)
{
    return (static_cast<float> (modeIndex) + 0.5f) / static_cast<float> (numModes);
}

// Selects the routine of a table index through the three mode parameters.
inline void selectRoutine (ReverbEngine& engine, int routine)
{
    const int shiftGroup = routine % 3;
    const int shiftMode = shiftGroup == 2 ? 4 : shiftGroup;
    engine.setParameter (Parameter::reverbMode, modeValue ((routine % 12) / 3, 4));
    engine.setParameter (Parameter::shiftMode, modeValue (shiftMode, 5));
    engine.setParameter (Parameter::colorMode, modeValue (routine / 12, 2));
}

struct StereoSignal
{
    std::vector<float> left, right;

    explicit StereoSignal (std::size_t numSamples = 0) : left (numSamples), right (numSamples) {}
    StereoSignal (std::vector<float> l, std::vector<float> r) : left (std::move (l)), right (std::move (r)) {}
    std::size_t size() const noexcept { return left.size(); }
};

// Runs a signal through the engine in host blocks whose sizes cycle through hostBlockSizes.
inline StereoSignal run (ReverbEngine& engine, const StereoSignal& input, const std::vector<int>& hostBlockSizes = { 512 })
{
    StereoSignal output (input.size());
    std::size_t start = 0;
    for (std::size_t b = 0; start < input.size(); ++b)
    {
        const auto wanted = static_cast<std::size_t> (hostBlockSizes[b % hostBlockSizes.size()]);
        const std::size_t count = std::min (wanted, input.size() - start);
        engine.process (input.left.data() + start, input.right.data() + start, output.left.data() + start,
                        output.right.data() + start, static_cast<int> (count));
        start += count;
    }
    return output;
}

inline StereoSignal silence (std::size_t numSamples)
{
    return StereoSignal (numSamples);
}

// Right after construction the chains' gains and delay lengths glide up from 0; this lets them settle.
inline void settle (ReverbEngine& engine, int seconds = 1)
{
    run (engine, silence (static_cast<std::size_t> (seconds * testSampleRate)));
}

inline StereoSignal mono (const std::vector<float>& x)
{
    return StereoSignal (x, x);
}

inline double rms (const std::vector<float>& x, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    end = std::min (end, x.size());
    return end > begin ? std::sqrt (energy (x, begin, end) / static_cast<double> (end - begin)) : 0.0;
}

inline double peak (const std::vector<float>& x)
{
    double p = 0.0;
    for (float v : x)
        p = std::max (p, static_cast<double> (std::fabs (v)));
    return p;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

// Index of the first sample whose magnitude exceeds the threshold, or -1.
inline long firstAbove (const std::vector<float>& x, double threshold, std::size_t begin = 0)
{
    for (std::size_t n = begin; n < x.size(); ++n)
        if (std::fabs (x[n]) > threshold)
            return static_cast<long> (n);
    return -1;
}

inline double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t n = 0; n < std::min (a.size(), b.size()); ++n)
    {
        ab += static_cast<double> (a[n]) * b[n];
        aa += static_cast<double> (a[n]) * a[n];
        bb += static_cast<double> (b[n]) * b[n];
    }
    return ab / std::sqrt (aa * bb);
}

inline std::vector<float> slice (const std::vector<float>& x, std::size_t begin, std::size_t length)
{
    return std::vector<float> (x.begin() + static_cast<long> (begin), x.begin() + static_cast<long> (begin + length));
}
} // namespace corvane::test
