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

    // numGroups groups of four interpolators, four samples at a time: the taps of four samples are
    // turned from windows into per-sample vectors, stepped, and turned back into rows, without leaving
    // registers. The groups' steps are interleaved: they are independent, so the processor overlaps
    // their chains of dependent operations. The count is fixed at compile time, so the states stay in
    // registers.
    template <int numGroups>
    void stepSideBySide (FourInterpolators* const* groups) noexcept
    {
        // Block sample k takes tap B from window element 16 - k and tap A, one sample newer, from
        // element 15 - k; newer carries element 16 - k from one run of four samples to the next.
        Float4 state[numGroups], newer[numGroups];
        for (int g = 0; g < numGroups; ++g)
        {
            const float* const* w = groups[g]->windows;
            state[g] = groups[g]->states;
            newer[g] = Float4 { w[0][blockSize], w[1][blockSize], w[2][blockSize], w[3][blockSize] };
        }
        for (int k = 0; k < blockSize; k += 4)
        {
            const int i = blockSize - 4 - k;
            for (int g = 0; g < numGroups; ++g)
            {
                const float* const* w = groups[g]->windows;
                const Float4 a = groups[g]->coefficients;
                Float4 t0 = loadFloat4 (w[0] + i), t1 = loadFloat4 (w[1] + i);
                Float4 t2 = loadFloat4 (w[2] + i), t3 = loadFloat4 (w[3] + i);
                transpose (t0, t1, t2, t3);
                Float4 r0 = state[g] = (t3 - state[g]) * a + newer[g];
                Float4 r1 = state[g] = (t2 - state[g]) * a + t3;
                Float4 r2 = state[g] = (t1 - state[g]) * a + t2;
                Float4 r3 = state[g] = (t0 - state[g]) * a + t1;
                newer[g] = t0;
                transpose (r0, r1, r2, r3);
                float (*const rows)[blockSize] = groups[g]->rows;
                storeFloat4 (r0, rows[0] + k);
                storeFloat4 (r1, rows[1] + k);
                storeFloat4 (r2, rows[2] + k);
                storeFloat4 (r3, rows[3] + k);
            }
        }
        for (int g = 0; g < numGroups; ++g)
            groups[g]->states = state[g];
    }
} // namespace

void InterpolatorBank::add (FourInterpolators* added, int count) noexcept
{
    for (int g = 0; g < count; ++g)
        groups[numGroups + g] = added + g;
    numGroups += count;
}

void InterpolatorBank::run() noexcept
{
    for (int g = 0; g < numGroups; g += maxGroupsPerPass)
    {
        switch (std::min (maxGroupsPerPass, numGroups - g))
        {
            case 1: stepSideBySide<1> (groups + g); break;
            case 2: stepSideBySide<2> (groups + g); break;
            case 3: stepSideBySide<3> (groups + g); break;
            default: stepSideBySide<4> (groups + g); break;
        }
    }
}
} // namespace corvane
