#pragma once

#include "engine/AlignedBuffer.h"
#include "engine/BlockSize.h"
#include "engine/Float4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvane
{
// Entry m holds (1 - m/256) / (1 + m/256), the first-order allpass coefficient whose low-frequency
// delay is m/256 samples; entries near 1 are held at 0.99, which keeps the interpolator's pole away
// from the unit circle.
constexpr std::array<float, 256> makeInterpolationCoefficients() noexcept
{
    std::array<float, 256> table {};
    for (int m = 0; m < 256; ++m)
    {
        const float fraction = static_cast<float> (m) * 0.00390625f;
        const float coefficient = (1.0f - fraction) / (fraction + 1.0f);
        table[static_cast<std::size_t> (m)] = coefficient >= 0.99f ? 0.99f : coefficient;
    }
    return table;
}

// The one circular delay line of the engine. Block sample k is stored at (writeIndex - k) & mask,
// so newer samples lie at lower indexes; the line never moves its own write index, its user does
// (advance) once it has written and read a block, which lets it read before or after its write.
//
// The line holds exactly its length, so resize() allocates whenever the length changes: it belongs
// to set-up (construction and sample-rate changes), never to the block operations.
class ModulatedDelay
{
public:
    // A silent line of requestedLength samples, rounded up to a power of two.
    explicit ModulatedDelay (int requestedLength = 32768);

    ModulatedDelay (ModulatedDelay&&) noexcept = default;
    ModulatedDelay& operator= (ModulatedDelay&&) noexcept = default;
    ModulatedDelay (const ModulatedDelay&) = delete;
    ModulatedDelay& operator= (const ModulatedDelay&) = delete;

    // The smallest power of two at or above requestedLength. A new length gives the line new silent
    // storage of that length and resets the write index and the interpolation state; the current
    // length keeps everything. Never call it while blocks are processed.
    void resize (int requestedLength);

    // Silences the line; the write index stays, so the next block lands where it would have.
    void clear() noexcept;

    void advance() noexcept { writeIndex = (writeIndex - blockSize) & mask; }

    // The longest delay a read after the block's write can take without its older tap wrapping
    // into the newest samples: that tap may be at most length - 16 samples old. It is the float next
    // to length - 16 toward zero, as std::nextafter gives it; every read asks, and a step of one in
    // the bits of a float other than zero is that step, without a library call.
    float longestReadDelay() const noexcept
    {
        const float limit = static_cast<float> (length - blockSize);
        if (limit == 0.0f)
            return limit;
        std::uint32_t bits;
        std::memcpy (&bits, &limit, sizeof bits);
        --bits;
        float below;
        std::memcpy (&below, &bits, sizeof below);
        return below;
    }

    static int roundUpToPowerOfTwo (int n) noexcept;

    float* buffer;
    int length;
    int mask;
    int writeIndex = 0;
    float interpolationState = 0.0f;
    // The allpass-interpolation coefficient for each 1/256 of a sample of fractional delay; one
    // table for all lines keeps the many stages' lookups in one cache-resident kilobyte.
    static constexpr std::array<float, 256> interpolationCoefficients = makeInterpolationCoefficients();

    // The coefficient for a fractional delay 0 <= fraction < 1, quantised down to 1/256.
    static float interpolationCoefficientFor (float fraction) noexcept
    {
        return interpolationCoefficients[static_cast<std::size_t> (static_cast<int> (fraction * 256.0f))];
    }

private:
    AlignedBuffer storage;
};

void writeDelayBlock (ModulatedDelay& line, const float* in) noexcept;

// The 17 samples at indexes oldest down to oldest - 16, oldest first: the taps of one block read.
// A window that does not wrap is read straight from the buffer, which lets the compiler vectorise.
inline void readTapWindow (const ModulatedDelay& line, int oldest, float* window) noexcept
{
    oldest &= line.mask;
    if (oldest >= blockSize)
    {
        const float* source = line.buffer + oldest;
        for (int m = 0; m <= blockSize; ++m)
            window[m] = source[-m];
    }
    else
    {
        for (int m = 0; m <= blockSize; ++m)
            window[m] = line.buffer[(oldest - m) & line.mask];
    }
}

// Stores block sample k at (writeIndex - k) & mask.
inline void storeBlock (ModulatedDelay& line, const float* block) noexcept
{
    if (line.writeIndex >= blockSize - 1)
    {
        float* destination = line.buffer + line.writeIndex;
        for (int k = 0; k < blockSize; ++k)
            destination[-k] = block[k];
    }
    else
    {
        for (int k = 0; k < blockSize; ++k)
            line.buffer[(line.writeIndex - k) & line.mask] = block[k];
    }
}

// Reads made after the block's write: delay d returns the input delayed by d samples. A delay that
// is not finite or lies outside 0 .. length - 16 is limited to that range first.
void readDelayLinear (ModulatedDelay& line, float delay, float* out) noexcept;
void readDelayAllpassInterp (ModulatedDelay& line, float delay, float* out) noexcept;
// readDelayAllpassInterp for two distinct lines into two distinct blocks, side by side.
void readDelayPairAllpassInterp (ModulatedDelay* const* lines, const float* delays, float* const* out) noexcept;

// Limits delay to lowest .. highest, a non-finite delay counting as lowest, so that no tap is ever
// taken from a NaN or reads samples of the wrong age.
inline float limitDelay (float delay, float lowest, float highest) noexcept
{
    if (! std::isfinite (delay) || delay < lowest)
        return lowest;
    return std::min (delay, std::max (lowest, highest));
}

// limitDelay for four delays at once, each with its own limits.
inline Float4 limitDelays (Float4 delay, Float4 lowest, Float4 highest) noexcept
{
    const Float4 top = lowest < highest ? highest : lowest;
    const Float4 limited = top < delay ? top : delay;
    // Below the lowest, or not finite: the delay counts as the lowest.
    const Int4 usable = (delay >= lowest) & finiteLanes (delay);
    return usable ? limited : lowest;
}

// The two taps of a fractional-delay read: tap A of block sample k lies at (index - k) & mask,
// tap B one sample older; the reads here and the allpass-chain stages share them.
struct DelayTaps
{
    int index;
    float fraction;
};

// The taps of four reads side by side, lane l as DelayTaps { index[l], fraction[l] }.
struct FourDelayTaps
{
    Int4 index;
    Float4 fraction;
};

// Taps for a delay limited to lowest .. highest, counted from the sample at writeIndex + offset.
inline DelayTaps locateTaps (const ModulatedDelay& line, float delay, float lowest, float highest, int offset) noexcept
{
    const float d = limitDelay (delay, lowest, highest);
    const int whole = static_cast<int> (d);
    return { line.writeIndex + whole + offset, d - static_cast<float> (whole) };
}

// B * fraction + A * (1 - fraction) for each block sample.
void interpolateLinear (const ModulatedDelay& line, DelayTaps taps, float* out) noexcept;

// One sample of the first-order allpass interpolator y = (A - y[-1]) * a + B: of one line in
// floats, or of several side by side in vectors.
template <typename Value>
inline Value stepAllpassInterpolator (Value tapA, Value tapB, Value a, Value& y) noexcept
{
    return y = (tapA - y) * a + tapB;
}

// The allpass interpolator over a block, its memory carried from block to block in
// interpolationState.
void interpolateAllpass (ModulatedDelay& line, DelayTaps taps, float* out) noexcept;
} // namespace corvane
