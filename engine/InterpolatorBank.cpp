#include "engine/InterpolatorBank.h"

#include "engine/ModulatedDelay.h"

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

    // Two groups side by side overlap enough; more spill the registers that hold their states,
    // windows and coefficients.
    constexpr int groupsPerPass = 2;

    // numGroups groups of four interpolators, four samples at a time: the taps of four samples are
    // turned from windows into per-sample vectors, stepped, and turned back into rows, without leaving
    // registers. The groups' steps are interleaved: they are independent, so the processor overlaps
    // their chains of dependent operations. The count is fixed at compile time, so the states stay in
    // registers.
    template <int numGroups>
    void stepSideBySide (FourInterpolators* const* groups) noexcept
    {
        // Everything a group needs is copied into locals first: the rows' stores could otherwise be
        // taken to change the windows and the coefficients, which would then be read again each time.
        const float* w[numGroups][4];
        float (*rows[numGroups])[blockSize];
        Float4 a[numGroups], state[numGroups], newer[numGroups];
        for (int g = 0; g < numGroups; ++g)
        {
            for (int l = 0; l < 4; ++l)
                w[g][l] = groups[g]->windows[l];
            rows[g] = groups[g]->rows;
            a[g] = groups[g]->coefficients;
            state[g] = loadFloat4 (groups[g]->states);
            // Block sample k takes tap B from window element 16 - k and tap A, one sample newer, from
            // element 15 - k; newer carries element 16 - k from one run of four samples to the next.
            newer[g] = Float4 { w[g][0][blockSize], w[g][1][blockSize], w[g][2][blockSize], w[g][3][blockSize] };
        }
        for (int k = 0; k < blockSize; k += 4)
        {
            const int i = blockSize - 4 - k;
            for (int g = 0; g < numGroups; ++g)
            {
                Float4 t0 = loadFloat4 (w[g][0] + i), t1 = loadFloat4 (w[g][1] + i);
                Float4 t2 = loadFloat4 (w[g][2] + i), t3 = loadFloat4 (w[g][3] + i);
                transpose (t0, t1, t2, t3);
                Float4 r0 = stepAllpassInterpolator (t3, newer[g], a[g], state[g]);
                Float4 r1 = stepAllpassInterpolator (t2, t3, a[g], state[g]);
                Float4 r2 = stepAllpassInterpolator (t1, t2, a[g], state[g]);
                Float4 r3 = stepAllpassInterpolator (t0, t1, a[g], state[g]);
                newer[g] = t0;
                transpose (r0, r1, r2, r3);
                storeFloat4 (r0, rows[g][0] + k);
                storeFloat4 (r1, rows[g][1] + k);
                storeFloat4 (r2, rows[g][2] + k);
                storeFloat4 (r3, rows[g][3] + k);
            }
        }
        for (int g = 0; g < numGroups; ++g)
            storeFloat4 (state[g], groups[g]->states);
    }
} // namespace

void InterpolatorBank::run() noexcept
{
    int g = 0;
    for (; g + groupsPerPass <= numGroups; g += groupsPerPass)
        stepSideBySide<groupsPerPass> (groups + g);
    for (; g < numGroups; ++g)
        stepSideBySide<1> (groups + g);
}
} // namespace corvane
