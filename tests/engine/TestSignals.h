#pragma once

#include "engine/BlockSize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace corvane::test
{
// One 16-sample block on the 16-byte boundary the kernels expect.
struct alignas (16) Block
{
    std::array<float, blockSize> samples {};

    float* data() noexcept { return samples.data(); }
    const float* data() const noexcept { return samples.data(); }
    float& operator[] (int k) noexcept { return samples[static_cast<std::size_t> (k)]; }
    float operator[] (int k) const noexcept { return samples[static_cast<std::size_t> (k)]; }
};

// Reproducible white noise in [-1, 1).
inline std::vector<float> noise (int numSamples, std::uint32_t seed)
{
    std::vector<float> out (static_cast<std::size_t> (numSamples));
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
    }
    return out;
}

inline std::vector<float> sine (int numSamples, double frequency, double sampleRate)
{
    std::vector<float> out (static_cast<std::size_t> (numSamples));
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = static_cast<float> (std::sin (2.0 * M_PI * frequency * static_cast<double> (n) / sampleRate));
    return out;
}

inline double energy (const std::vector<float>& x, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    double sum = 0.0;
    for (std::size_t n = begin; n < std::min (end, x.size()); ++n)
        sum += static_cast<double> (x[n]) * x[n];
    return sum;
}

// Magnitude of the Hann-windowed spectrum of x at one frequency, normalised so that a full-scale
// sine that falls on the frequency reads about 0.5.
inline double magnitudeAt (const std::vector<float>& x, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double n = static_cast<double> (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i);
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * t / n);
        const double phase = 2.0 * M_PI * frequency * t / sampleRate;
        re += w * x[i] * std::cos (phase);
        im += w * x[i] * std::sin (phase);
        windowSum += w;
    }
    return std::sqrt (re * re + im * im) / windowSum;
}

// Runs a block-by-block process over a whole signal; process (in, out) takes 16-sample blocks.
template <typename Process>
std::vector<float> processBlocks (const std::vector<float>& input, Process&& process)
{
    std::vector<float> output (input.size());
    Block in, out;
    for (std::size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        for (int k = 0; k < blockSize; ++k)
            in[k] = input[start + static_cast<std::size_t> (k)];
        process (in.data(), out.data());
        for (int k = 0; k < blockSize; ++k)
            output[start + static_cast<std::size_t> (k)] = out[k];
    }
    return output;
}

// Feeds the same signal through two identically built processors, one with separate input and
// output blocks and one in place, and returns whether every output bit agrees.
template <typename Make, typename Run>
bool inPlaceMatchesSeparate (Make&& make, Run&& run, int numSamples = 4096)
{
    auto separate = make();
    auto inPlace = make();
    const auto input = noise (numSamples, 99u);
    for (std::size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        Block in, out, io;
        for (int k = 0; k < blockSize; ++k)
            in[k] = io[k] = input[start + static_cast<std::size_t> (k)];
        const Block untouched = in;
        run (*separate, in.data(), out.data());
        run (*inPlace, io.data(), io.data());
        if (in.samples != untouched.samples)
            return false;
        for (int k = 0; k < blockSize; ++k)
            if (std::memcmp (&out[k], &io[k], sizeof (float)) != 0)
                return false;
    }
    return true;
}
} // namespace corvane::test
