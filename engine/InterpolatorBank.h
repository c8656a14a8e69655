#pragma once

#include "engine/BlockSize.h"
#include "engine/Float4.h"
#include "engine/Interpolation.h"
#include "engine/ModulatedDelay.h"

namespace corvane
{
// The interpolated taps of one block for many allpass-chain stages, gathered before any stage runs.
// A stage's taps lie in earlier blocks of its own line, so its interpolation never depends on the
// block's signal nor on another stage: the allpass interpolators of all the chains a pipeline runs
// can then step side by side, which lets the processor overlap their long chains of dependent
// operations. Each recursion still performs exactly its own operations in its own order.
//
// Lanes are handed out in the order the stages are added; the engine's six chains of at most
// 32 stages each fit.
class InterpolatorBank
{
public:
    static constexpr int maxLanes = 192;

    // Forgets the lanes of the previous block.
    void clear() noexcept { numLanes = numRecursions = 0; }

    // Adds one lane per line, in order, and returns the first. Linear taps are ready at once,
    // allpass taps after run(), which also hands each interpolator's memory back to its line.
    int addStages (ModulatedDelay* lines, const DelayTaps* taps, int count, Interpolation interpolation) noexcept;

    void run() noexcept;

    // The interpolated taps of a lane; those of consecutive lanes follow each other.
    const float* delayed (int lane) const noexcept { return rows[lane]; }

private:
    static constexpr int lanesPerGroup = 4;
    static constexpr int maxGroups = maxLanes / lanesPerGroup;
    static constexpr int numTaps = blockSize + 1;

    const float* unrollWindow (const ModulatedDelay& line, int oldest, int r) noexcept;

    // Recursion r runs in element r % 4 of group r / 4; its window of 17 taps lies at windows[r],
    // newest first, and its results go to destinations[r].
    const float* windows[maxLanes];
    float* destinations[maxLanes];
    ModulatedDelay* lines[maxLanes];
    alignas (16) float coefficients[maxLanes];
    alignas (16) float states[maxLanes];
    // A window that wraps round its line is unrolled here.
    float unrolled[maxLanes][numTaps];
    // One spare row takes the results of the unused elements of the last group.
    alignas (16) float rows[maxLanes + 1][blockSize];
    int numLanes = 0;
    int numRecursions = 0;
};
} // namespace corvane
