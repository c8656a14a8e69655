#pragma once

#include "engine/BlockSize.h"
#include "engine/Float4.h"

namespace corvane
{
// Four allpass interpolators y = (A - y[-1]) * a + B side by side, as an allpass chain lays them out
// for four of its stages: lane l reads the 17 taps of its block from windows[l], newest first, with
// the coefficient coefficients[l] and the memory states[l]; run() leaves the interpolated block in
// rows[l] and its last sample in states[l].
struct FourInterpolators
{
    Float4 coefficients;
    float* states;
    const float* windows[4];
    float (*rows)[blockSize];
};

// The allpass interpolators of one block for many allpass-chain stages, gathered before any stage runs.
// A stage's taps lie in earlier blocks of its own line, so its interpolation never depends on the
// block's signal nor on another stage: the interpolators of all the chains a pipeline runs can then
// step side by side, which lets the processor overlap their long chains of dependent operations. Each
// recursion still performs exactly its own operations in its own order.
class InterpolatorBank
{
public:
    // The engine's six chains of at most 32 stages each fit.
    static constexpr int maxGroups = 48;

    // Forgets the interpolators of the previous block.
    void clear() noexcept { numGroups = 0; }

    // Adds count groups of interpolators; they run, in place, at run().
    void add (FourInterpolators* added, int count) noexcept
    {
        for (int g = 0; g < count; ++g)
            groups[numGroups + g] = added + g;
        numGroups += count;
    }

    void run() noexcept;

private:
    FourInterpolators* groups[maxGroups];
    int numGroups = 0;
};
} // namespace corvane
