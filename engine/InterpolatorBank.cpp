#include "engine/InterpolatorBank.h"

#include <algorithm>

namespace corvane
{
namespace
{
    // Rows become columns: element l of result i is element i of row l.
    void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
    {
        const Float4 t0 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5);
        const Float4 t1 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
        const Float4 t2 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5);
        const Float4 t3 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
        r0 = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
        r1 = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
        r2 = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
        r3 = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
    }

    constexpr int maxGroupsPerPass = 4;

    // What the unused elements of the last group read.
    constexpr float silence[blockSize + 1] {};

    // The allpass interpolator y = (A - y[-1]) * a + B of numGroups groups of four, four samples at
    // a time: the taps of four samples are turned from windows into per-sample vectors, stepped,
    // and turned back into rows, without leaving registers. The groups' steps are interleaved:
    // they are independent, so the processor overlaps their chains of dependent operations. The
    // count is fixed at compile time, so the states stay in registers.
    template <int numGroups>
    void stepSideBySide (const float* const* windows, float* const* destinations, Float4* y, const Float4* a) noexcept
    {
        // Block sample k takes tap B from window element 16 - k and tap A, one sample newer, from
        // element 15 - k; newer carries element 16 - k from one run of four samples to the next.
        Float4 state[numGroups], newer[numGroups];
        for (int g = 0; g < numGroups; ++g)
        {
            const float* const* w = windows + 4 * g;
            state[g] = y[g];
            newer[g] = Float4 { w[0][blockSize], w[1][blockSize], w[2][blockSize], w[3][blockSize] };
        }
        for (int k = 0; k < blockSize; k += 4)
        {
            const int i = blockSize - 4 - k;
            for (int g = 0; g < numGroups; ++g)
            {
                const float* const* w = windows + 4 * g;
                Float4 t0 = loadFloat4 (w[0] + i), t1 = loadFloat4 (w[1] + i);
                Float4 t2 = loadFloat4 (w[2] + i), t3 = loadFloat4 (w[3] + i);
                transpose (t0, t1, t2, t3);
                Float4 r0 = state[g] = (t3 - state[g]) * a[g] + newer[g];
                Float4 r1 = state[g] = (t2 - state[g]) * a[g] + t3;
                Float4 r2 = state[g] = (t1 - state[g]) * a[g] + t2;
                Float4 r3 = state[g] = (t0 - state[g]) * a[g] + t1;
                newer[g] = t0;
                transpose (r0, r1, r2, r3);
                float* const* d = destinations + 4 * g;
                storeFloat4 (r0, d[0] + k);
                storeFloat4 (r1, d[1] + k);
                storeFloat4 (r2, d[2] + k);
                storeFloat4 (r3, d[3] + k);
            }
        }
        for (int g = 0; g < numGroups; ++g)
            y[g] = state[g];
    }
} // namespace

int InterpolatorBank::addStages (ModulatedDelay* stageLines, const DelayTaps* taps, int count,
                                  Interpolation interpolation) noexcept
{
    const int first = numLanes;
    numLanes = first + count;
    if (interpolation == Interpolation::linear)
    {
        for (int j = 0; j < count; ++j)
            interpolateLinear (stageLines[j], taps[j], rows[first + j]);
        return first;
    }

    // A window lies in memory newest first; one that wraps is unrolled first.
    int r = numRecursions;
    for (int j = 0; j < count; ++j, ++r)
    {
        ModulatedDelay& line = stageLines[j];
        lines[r] = &line;
        coefficients[r] = ModulatedDelay::interpolationCoefficientFor (taps[j].fraction);
        states[r] = line.interpolationState;
        destinations[r] = rows[first + j];
        const int oldest = (taps[j].index + 1) & line.mask;
        windows[r] = oldest >= blockSize ? line.buffer + oldest - blockSize : unrollWindow (line, oldest, r);
    }
    numRecursions = r;
    return first;
}

// Rare: a line's write index passes its start once every length / 16 blocks.
const float* InterpolatorBank::unrollWindow (const ModulatedDelay& line, int oldest, int r) noexcept
{
    for (int i = 0; i < numTaps; ++i)
        unrolled[r][i] = line.buffer[(oldest - blockSize + i) & line.mask];
    return unrolled[r];
}

void InterpolatorBank::run() noexcept
{
    const int numGroups = (numRecursions + lanesPerGroup - 1) / lanesPerGroup;
    for (int r = numRecursions; r < numGroups * lanesPerGroup; ++r)
    {
        coefficients[r] = states[r] = 0.0f;
        windows[r] = silence;
        destinations[r] = rows[maxLanes];
    }

    alignas (16) Float4 y[maxGroups], a[maxGroups];
    for (int g = 0; g < numGroups; ++g)
    {
        y[g] = loadFloat4 (states + g * lanesPerGroup);
        a[g] = loadFloat4 (coefficients + g * lanesPerGroup);
    }

    for (int g = 0; g < numGroups; g += maxGroupsPerPass)
    {
        const float* const* w = windows + g * lanesPerGroup;
        float* const* d = destinations + g * lanesPerGroup;
        switch (std::min (maxGroupsPerPass, numGroups - g))
        {
            case 1: stepSideBySide<1> (w, d, y + g, a + g); break;
            case 2: stepSideBySide<2> (w, d, y + g, a + g); break;
            case 3: stepSideBySide<3> (w, d, y + g, a + g); break;
            default: stepSideBySide<4> (w, d, y + g, a + g); break;
        }
    }

    for (int g = 0; g < numGroups; ++g)
        storeFloat4 (y[g], states + g * lanesPerGroup);
    for (int r = 0; r < numRecursions; ++r)
        lines[r]->interpolationState = states[r];
}
} // namespace corvane
