#include "engine/ModulatedDelay.h"

#include "engine/BlockKernels.h"
#include "engine/BlockSize.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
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

float ModulatedDelay::longestReadDelay() const noexcept
{
    return std::nextafter (static_cast<float> (length - blockSize), 0.0f);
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
    float window[blockSize + 1];
    readTapWindow (line, taps.index + 1, window);
    const float coefficient = line.interpolationCoefficients[static_cast<int> (taps.fraction * 256.0f)];
    float y = line.interpolationState;
    for (int k = 0; k < blockSize; ++k)
    {
        y = (window[k + 1] - y) * coefficient + window[k];
        out[k] = y;
    }
    line.interpolationState = y;
}

void readDelayLinear (ModulatedDelay& line, float delay, float* out) noexcept
{
    interpolateLinear (line, locateTaps (line, delay, 0.0f, line.longestReadDelay(), 0), out);
}

void readDelayAllpassInterp (ModulatedDelay& line, float delay, float* out) noexcept
{
    interpolateAllpass (line, locateTaps (line, delay, 0.0f, line.longestReadDelay(), 0), out);
}
} // namespace corvane
