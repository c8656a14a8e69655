#pragma once

#include "engine/BlockSize.h"
#include "engine/Float4.h"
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

    // The lane the next stage added will get.
    int nextLane() const noexcept { return numLanes; }

    // Each adds a lane; its taps are ready at once for linear interpolation, after run() for allpass
    // interpolation, which also hands the interpolator's memory back to the line.
    void addLinear (const ModulatedDelay& line, DelayTaps taps) noexcept;
    void addAllpass (ModulatedDelay& line, DelayTaps taps) noexcept
    {
        const int r = numRecursions++;
        recursions[r] = { &line, (taps.index + 1) & line.mask, numLanes++ };
        coefficients[r] = ModulatedDelay::interpolationCoefficients[static_cast<int> (taps.fraction * 256.0f)];
        states[r] = line.interpolationState;
    }

    void run() noexcept;

    // The interpolated taps of a lane; those of consecutive lanes follow each other.
    const float* delayed (int lane) const noexcept { return rows[lane]; }

private:
    static constexpr int lanesPerGroup = 4;
    static constexpr int maxGroups = maxLanes / lanesPerGroup;

    // Recursion r runs in element r % 4 of group r / 4: where the group's four windows of 17 taps
    // lie, newest first, and the rows their results go to.
    void locateRows (int group, float (*unrolled)[blockSize + 1], const float** newestFirst, float** destinations) noexcept;

    struct Recursion
    {
        ModulatedDelay* line;
        int oldestTap;
        int lane;
    };
    Recursion recursions[maxLanes];
    alignas (16) float coefficients[maxLanes];
    alignas (16) float states[maxLanes];
    // One spare row takes the results of the unused elements of the last group.
    alignas (16) float rows[maxLanes + 1][blockSize];
    int numLanes = 0;
    int numRecursions = 0;
};
} // namespace corvane
