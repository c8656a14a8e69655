#include "engine/InterpolatorBank.h"

#include <algorithm>
#include <cstring>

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

    constexpr int numTaps = blockSize + 1;
    constexpr int maxGroupsPerPass = 4;

    // The allpass interpolator y = (A - y[-1]) * a + B of numGroups groups of four, the groups'
    // steps interleaved: they are independent, so the processor overlaps their chains of dependent
    // operations. The count is fixed at compile time, so the states stay in registers; more groups
    // per pass would not fit them.
    template <int numGroups>
    void stepSideBySide (const Float4 (*taps)[numTaps], Float4* y, const Float4* a, Float4 (*results)[blockSize]) noexcept
    {
        Float4 state[numGroups];
        for (int g = 0; g < numGroups; ++g)
            state[g] = y[g];
        for (int k = 0; k < blockSize; ++k)
        {
            for (int g = 0; g < numGroups; ++g)
            {
                state[g] = (taps[g][k + 1] - state[g]) * a[g] + taps[g][k];
                results[g][k] = state[g];
            }
        }
        for (int g = 0; g < numGroups; ++g)
            y[g] = state[g];
    }
} // namespace

void InterpolatorBank::addLinear (const ModulatedDelay& line, DelayTaps at) noexcept
{
    interpolateLinear (line, at, rows[numLanes++]);
}

// taps[m] holds tap m of the group's four windows (tap B of block sample k is taps[k], tap A, one
// sample newer, taps[k + 1]). A window lies in memory newest first; one that wraps is unrolled first.
void InterpolatorBank::gatherTaps (int group, Float4* taps) const noexcept
{
    float unrolled[lanesPerGroup][numTaps];
    const float* newestFirst[lanesPerGroup];
    for (int l = 0; l < lanesPerGroup; ++l)
    {
        const int r = group * lanesPerGroup + l;
        if (r >= numRecursions)
        {
            std::memset (unrolled[l], 0, sizeof unrolled[l]);
            newestFirst[l] = unrolled[l];
            continue;
        }
        const ModulatedDelay& line = *recursions[r].line;
        const int oldest = recursions[r].oldestTap;
        if (oldest >= blockSize)
        {
            newestFirst[l] = line.buffer + oldest - blockSize;
            continue;
        }
        for (int i = 0; i < numTaps; ++i)
            unrolled[l][i] = line.buffer[(oldest - blockSize + i) & line.mask];
        newestFirst[l] = unrolled[l];
    }

    for (int i = 0; i < blockSize; i += lanesPerGroup)
    {
        Float4 v0 = loadFloat4 (newestFirst[0] + i), v1 = loadFloat4 (newestFirst[1] + i);
        Float4 v2 = loadFloat4 (newestFirst[2] + i), v3 = loadFloat4 (newestFirst[3] + i);
        transpose (v0, v1, v2, v3);
        taps[blockSize - i] = v0;
        taps[blockSize - i - 1] = v1;
        taps[blockSize - i - 2] = v2;
        taps[blockSize - i - 3] = v3;
    }
    taps[0] = Float4 { newestFirst[0][blockSize], newestFirst[1][blockSize], newestFirst[2][blockSize], newestFirst[3][blockSize] };
}

void InterpolatorBank::storeResults (int group, const Float4* results) noexcept
{
    float* destinations[lanesPerGroup];
    for (int l = 0; l < lanesPerGroup; ++l)
    {
        const int r = group * lanesPerGroup + l;
        destinations[l] = rows[r < numRecursions ? recursions[r].lane : maxLanes];
    }
    for (int k = 0; k < blockSize; k += lanesPerGroup)
    {
        Float4 v0 = results[k], v1 = results[k + 1], v2 = results[k + 2], v3 = results[k + 3];
        transpose (v0, v1, v2, v3);
        storeFloat4 (v0, destinations[0] + k);
        storeFloat4 (v1, destinations[1] + k);
        storeFloat4 (v2, destinations[2] + k);
        storeFloat4 (v3, destinations[3] + k);
    }
}

void InterpolatorBank::run() noexcept
{
    const int numGroups = (numRecursions + lanesPerGroup - 1) / lanesPerGroup;
    for (int r = numRecursions; r < numGroups * lanesPerGroup; ++r)
        coefficients[r] = states[r] = 0.0f;

    alignas (16) Float4 taps[maxGroups][numTaps];
    alignas (16) Float4 y[maxGroups], a[maxGroups];
    for (int g = 0; g < numGroups; ++g)
    {
        gatherTaps (g, taps[g]);
        y[g] = loadFloat4 (states + g * lanesPerGroup);
        a[g] = loadFloat4 (coefficients + g * lanesPerGroup);
    }

    alignas (16) Float4 results[maxGroups][blockSize];
    for (int g = 0; g < numGroups; g += maxGroupsPerPass)
    {
        switch (std::min (maxGroupsPerPass, numGroups - g))
        {
            case 1: stepSideBySide<1> (taps + g, y + g, a + g, results + g); break;
            case 2: stepSideBySide<2> (taps + g, y + g, a + g, results + g); break;
            case 3: stepSideBySide<3> (taps + g, y + g, a + g, results + g); break;
            default: stepSideBySide<4> (taps + g, y + g, a + g, results + g); break;
        }
    }

    for (int g = 0; g < numGroups; ++g)
    {
        storeResults (g, results[g]);
        storeFloat4 (y[g], states + g * lanesPerGroup);
    }
    for (int r = 0; r < numRecursions; ++r)
        recursions[r].line->interpolationState = states[r];
}
} // namespace corvane
