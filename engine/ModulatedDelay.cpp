#include "engine/ModulatedDelay.h"

#include "engine/BlockKernels.h"
#include "engine/BlockSize.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
    // The interpolators of count lines, their steps interleaved so that the processor overlaps the
    // recursions; each performs exactly its own operations in its own order.
    template <int count>
    void interpolateAllpassSideBySide (ModulatedDelay* const* lines, const DelayTaps* taps, float* const* out) noexcept
    {
        float windows[count][blockSize + 1], coefficients[count], y[count];
        for (int i = 0; i < count; ++i)
        {
            readTapWindow (*lines[i], taps[i].index + 1, windows[i]);
            coefficients[i] = ModulatedDelay::interpolationCoefficientFor (taps[i].fraction);
            y[i] = lines[i]->interpolationState;
        }
        for (int k = 0; k < blockSize; ++k)
        {
            for (int i = 0; i < count; ++i)
            {
                y[i] = (windows[i][k + 1] - y[i]) * coefficients[i] + windows[i][k];
                out[i][k] = y[i];
            }
        }
        for (int i = 0; i < count; ++i)
            lines[i]->interpolationState = y[i];
    }

    DelayTaps readTaps (const ModulatedDelay& line, float delay) noexcept
    {
        return locateTaps (line, delay, 0.0f, line.longestReadDelay(), 0);
    }
} // namespace

int ModulatedDelay::roundUpToPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

ModulatedDelay::ModulatedDelay (int capacity)
    : length (roundUpToPowerOfTwo (capacity)), mask (length - 1), storage (length)
{
    buffer = storage.data();
}

void ModulatedDelay::reserve (int capacity)
{
    const int rounded = roundUpToPowerOfTwo (capacity);
    if (rounded <= storage.size())
        return;
    storage = AlignedBuffer (rounded);
    buffer = storage.data();
    writeIndex = 0;
    interpolationState = 0.0f;
}

void ModulatedDelay::resize (int requestedLength) noexcept
{
    const int newLength = std::min (roundUpToPowerOfTwo (requestedLength), storage.size());
    if (newLength == length)
        return;
    length = newLength;
    mask = length - 1;
    writeIndex = 0;
    interpolationState = 0.0f;
    clearFloats (length, buffer);
}

void ModulatedDelay::clear() noexcept
{
    clearFloats (length, buffer);
    interpolationState = 0.0f;
}

void writeDelayBlock (ModulatedDelay& line, const float* in) noexcept
{
    storeBlock (line, in);
}

// Tap B of block sample k is window[k], tap A (one sample newer) is window[k + 1].
void interpolateLinear (const ModulatedDelay& line, DelayTaps taps, float* out) noexcept
{
    float window[blockSize + 1];
    readTapWindow (line, taps.index + 1, window);
    const float oneMinusFraction = 1.0f - taps.fraction;
    for (int k = 0; k < blockSize; ++k)
        out[k] = window[k] * taps.fraction + window[k + 1] * oneMinusFraction;
}

void interpolateAllpass (ModulatedDelay& line, DelayTaps taps, float* out) noexcept
{
    ModulatedDelay* const lines[] = { &line };
    interpolateAllpassSideBySide<1> (lines, &taps, &out);
}

void readDelayLinear (ModulatedDelay& line, float delay, float* out) noexcept
{
    interpolateLinear (line, readTaps (line, delay), out);
}

void readDelayAllpassInterp (ModulatedDelay& line, float delay, float* out) noexcept
{
    interpolateAllpass (line, readTaps (line, delay), out);
}

void readDelayPairAllpassInterp (ModulatedDelay* const* lines, const float* delays, float* const* out) noexcept
{
    const DelayTaps taps[] = { readTaps (*lines[0], delays[0]), readTaps (*lines[1], delays[1]) };
    interpolateAllpassSideBySide<2> (lines, taps, out);
}
} // namespace corvane
