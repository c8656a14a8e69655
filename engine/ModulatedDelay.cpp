/*
 * Allocates a circular delay line and reads it at fractional delays, one block at a time. A read
 * limits the delay, splits it into a whole index and a fraction, copies 17 neighbouring taps into
 * a window and interpolates between them. The readDelay functions count from writeIndex, so they
 * run after the block's write and before advance().
 */
#include "engine/ModulatedDelay.h"

#include "engine/BlockKernels.h"
#include "engine/BlockSize.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
    DelayTaps readTaps (const ModulatedDelay& line, float delay) noexcept
    {
        // With length 1024 the limit lies just below 1008, so tap B is at most 1008 samples old,
        // one step short of the block just written.
        return locateTaps (line, delay, 0.0f, line.longestReadDelay(), 0);
    }
} // namespace

int ModulatedDelay::roundUpToPowerOfTwo (int n) noexcept
{
    int p = 1;
    // The cap at 2^30 keeps the shift within an int; 1000 gives 1024, and 1 or below gives 1.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

ModulatedDelay::ModulatedDelay (int requestedLength)
    : length (roundUpToPowerOfTwo (requestedLength)), mask (length - 1), storage (length)
{
    // Set in the body because storage is declared last and so is constructed after buffer.
    buffer = storage.data();
}

void ModulatedDelay::resize (int requestedLength)
{
    const int newLength = roundUpToPowerOfTwo (requestedLength);
    if (newLength == length)
        return;
    storage = AlignedBuffer (newLength);
    buffer = storage.data();
    length = newLength;
    mask = length - 1;
    writeIndex = 0;
    interpolationState = 0.0f;
}

void ModulatedDelay::clear() noexcept
{
    clearFloats (length, buffer);
    // Otherwise the last output from before the clear would leak into the next allpass read.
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
    // Starting at index + 1 puts tap B first: a delay of 2.25 makes out[0] 0.25 times the sample 3
    // old plus 0.75 times the one 2 old.
    readTapWindow (line, taps.index + 1, window);
    const float oneMinusFraction = 1.0f - taps.fraction;
    for (int k = 0; k < blockSize; ++k)
        out[k] = window[k] * taps.fraction + window[k + 1] * oneMinusFraction;
}

void interpolateAllpass (ModulatedDelay& line, DelayTaps taps, float* out) noexcept
{
    float window[blockSize + 1];
    readTapWindow (line, taps.index + 1, window);
    const float a = ModulatedDelay::interpolationCoefficientFor (taps.fraction);
    float y = line.interpolationState;
    for (int k = 0; k < blockSize; ++k)
        out[k] = stepAllpassInterpolator (window[k + 1], window[k], a, y);
    // Each allpass read moves this memory on, so a second read in the same block would not repeat
    // the first.
    line.interpolationState = y;
}

void readDelayLinear (ModulatedDelay& line, float delay, float* out) noexcept
{
    interpolateLinear (line, readTaps (line, delay), out);
}

void readDelayAllpassInterp (ModulatedDelay& line, float delay, float* out) noexcept
{
    interpolateAllpass (line, readTaps (line, delay), out);
}

// Both lines in the lanes of one vector, so that their recursions step together; a sample's tap B is
// the tap A of the sample before.
void readDelayPairAllpassInterp (ModulatedDelay* const* lines, const float* delays, float* const* out) noexcept
{
    float windows[2][blockSize + 1], coefficients[2];
    for (int i = 0; i < 2; ++i)
    {
        const DelayTaps taps = readTaps (*lines[i], delays[i]);
        readTapWindow (*lines[i], taps.index + 1, windows[i]);
        coefficients[i] = ModulatedDelay::interpolationCoefficientFor (taps.fraction);
    }
    const Float4 a = lanePair (coefficients[0], coefficients[1]);
    Float4 y = lanePair (lines[0]->interpolationState, lines[1]->interpolationState);
    // Sample 0 has no earlier step to take tap B from, so the window's first element supplies it.
    Float4 tapB = lanePair (windows[0][0], windows[1][0]);
    const float* const tapsA[2] = { windows[0] + 1, windows[1] + 1 };
    stepBlockPair (tapsA, out, [&] (Float4 tapA) {
        const Float4 sample = stepAllpassInterpolator (tapA, tapB, a, y);
        tapB = tapA;
        return sample;
    });
    lines[0]->interpolationState = y[0];
    lines[1]->interpolationState = y[1];
}
} // namespace corvane
