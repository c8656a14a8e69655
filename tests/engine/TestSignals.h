#pragma once

#include "engine/BlockSize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>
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
    const auto first = x.begin() + static_cast<std::ptrdiff_t> (std::min (begin, x.size()));
    const auto last = x.begin() + static_cast<std::ptrdiff_t> (std::min (end, x.size()));
    return std::accumulate (first, last, 0.0, [] (double sum, float v) { return sum + static_cast<double> (v) * v; });
}

// Spectral level of a signal averaged over Hann-windowed segments (Welch's method), so that the
// fine line structure of a granular or modulated signal does not decide where its peak lies.
class AveragedSpectrum
{
public:
    AveragedSpectrum (std::vector<float> signal, int segmentLength, double sampleRate)
        : x (std::move (signal)), window (static_cast<std::size_t> (segmentLength)), fs (sampleRate)
    {
        for (std::size_t i = 0; i < window.size(); ++i)
            window[i] = 0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / static_cast<double> (window.size()));
        windowSum = std::accumulate (window.begin(), window.end(), 0.0);
    }

    // RMS over the segments of the windowed magnitude at f; a full-scale sine on f reads about 0.5.
    double magnitudeAt (double frequency) const
    {
        const double step = 2.0 * M_PI * frequency / fs;
        const double stepRe = std::cos (step), stepIm = std::sin (step);
        double power = 0.0;
        int segments = 0;
        for (std::size_t start = 0; start + window.size() <= x.size(); start += window.size() / 2, ++segments)
        {
            double re = 0.0, im = 0.0, phasorRe = 1.0, phasorIm = 0.0;
            for (std::size_t i = 0; i < window.size(); ++i)
            {
                const double v = window[i] * x[start + i];
                re += v * phasorRe;
                im += v * phasorIm;
                const double nextRe = phasorRe * stepRe - phasorIm * stepIm;
                phasorIm = phasorRe * stepIm + phasorIm * stepRe;
                phasorRe = nextRe;
            }
            power += (re * re + im * im) / (windowSum * windowSum);
        }
        return std::sqrt (power / segments);
    }

    // The frequency of the strongest component between lowest and highest: a grid of a quarter
    // of the segment's resolution, refined around its best point.
    double peakFrequency (double lowest, double highest) const
    {
        const auto bestOnGrid = [this] (double from, double to, double step) {
            double best = from, bestMagnitude = -1.0;
            for (double f = from; f <= to; f += step)
                if (const double m = magnitudeAt (f); m > bestMagnitude)
                    best = f, bestMagnitude = m;
            return best;
        };
        const double coarseStep = fs / static_cast<double> (window.size()) / 4.0;
        const double coarse = bestOnGrid (lowest, highest, coarseStep);
        return bestOnGrid (coarse - coarseStep, coarse + coarseStep, coarseStep / 10.0);
    }

private:
    std::vector<float> x;
    std::vector<double> window;
    double fs, windowSum = 0.0;
};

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
