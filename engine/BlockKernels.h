#pragma once

#include "engine/BlockSize.h"
#include "engine/Float4.h"

namespace corvane
{
// Sets count floats to 0; does nothing for a count of 0 or below.
void clearFloats (int count, float* p) noexcept;

// Coefficient a of the one-pole low-pass y = a*x + (1 - a)*y[-1] for a cut-off frequency.
float onePoleCoefficient (float frequency, float sampleRate) noexcept;

// Per-update coefficient of a one-pole smoother that covers 1 - 1/e of a step in timeMs.
float smoothingCoefficient (float timeMs, float updatesPerSecond) noexcept;

// Two values in the lanes { first, second, first, second }: how two blocks share one vector below.
inline Float4 lanePair (float first, float second) noexcept
{
    return Float4 { first, second, first, second };
}

// Runs a recursion over two blocks side by side, sample by sample: step takes sample k of both as
// lanePair (in[0][k], in[1][k]) and returns that sample of both results in the same lanes, so each
// lane performs exactly the operations of its own block. The inputs are read four samples at a time
// before those outputs are written, so in may be out.
template <typename Step>
inline void stepBlockPair (const float* const* in, float* const* out, Step&& step) noexcept
{
    for (int k = 0; k < blockSize; k += 4)
    {
        const Float4 first = loadFloat4 (in[0] + k), second = loadFloat4 (in[1] + k);
        const Float4 low = __builtin_shufflevector (first, second, 0, 4, 1, 5);
        const Float4 high = __builtin_shufflevector (first, second, 2, 6, 3, 7);
        const Float4 y0 = step (__builtin_shufflevector (low, low, 0, 1, 0, 1));
        const Float4 y1 = step (__builtin_shufflevector (low, low, 2, 3, 2, 3));
        const Float4 y2 = step (__builtin_shufflevector (high, high, 0, 1, 0, 1));
        const Float4 y3 = step (__builtin_shufflevector (high, high, 2, 3, 2, 3));
        const Float4 y01 = __builtin_shufflevector (y0, y1, 0, 1, 4, 5);
        const Float4 y23 = __builtin_shufflevector (y2, y3, 0, 1, 4, 5);
        storeFloat4 (__builtin_shufflevector (y01, y23, 0, 2, 4, 6), out[0] + k);
        storeFloat4 (__builtin_shufflevector (y01, y23, 1, 3, 5, 7), out[1] + k);
    }
}
} // namespace corvane
