#pragma once

#include "engine/CoinFlipGenerator.h"
#include "engine/Float4.h"

namespace corvane
{
// Four slow random modulators side by side, one per lane: each is a triangle between about -1 and +1 that
// moves by a fixed step per block, turns at the ends and, every period blocks, reverses at random on a coin
// flip. An allpass chain holds one per four stages, so that its stages' modulators step together.
struct FourRandomLfos
{
    // A new modulator's first coin flip comes after this many blocks, whatever its rate.
    static constexpr int firstCoinFlipBlocks = 20869;

    Float4 value {};
    Float4 stepSize = broadcast (0.001f);
    Float4 increment = broadcast (0.001f);
    Int4 period = { firstCoinFlipBlocks, firstCoinFlipBlocks, firstCoinFlipBlocks, firstCoinFlipBlocks };
    Int4 counter = { firstCoinFlipBlocks, firstCoinFlipBlocks, firstCoinFlipBlocks, firstCoinFlipBlocks };

    // Derives the step and the coin-flip period of one lane for a rate of rateFactor * modRate Hz at
    // blockRate blocks per second. The direction of travel, the value and the running count stay, so a new
    // period takes effect when the current count ends.
    void setRate (int lane, float blockRate, float rateFactor, float modRate) noexcept;

    // Brings one lane back to where a new modulator at its rate starts: at 0, rising, its first coin
    // flip still to come.
    void restart (int lane) noexcept
    {
        value[lane] = 0.0f;
        increment[lane] = stepSize[lane];
        counter[lane] = firstCoinFlipBlocks;
    }

    // Advances the first `active` lanes one block and returns the new values; the other lanes stand still.
    // Inline, as every chain calls it once a block for each four of its stages.
    Float4 step (CoinFlipGenerator& generator, int active) noexcept
    {
        // Mostly all four lanes step, and a constant mask then costs nothing.
        if (active >= 4)
            return stepLanes (generator, Int4 { -1, -1, -1, -1 });
        return stepLanes (generator, Int4 { 0, 1, 2, 3 } < active);
    }

private:
    // Advances the lanes set in stepping.
    Float4 stepLanes (CoinFlipGenerator& generator, Int4 stepping) noexcept
    {
        const Int4 due = (counter <= 0) & stepping;
        if (anyLane (due))
            flipCoins (generator, due);

        const Float4 moved = value + increment;
        Float4 turned = moved >= 1.0f ? -stepSize : increment;
        turned = moved <= -1.0f ? stepSize : turned;
        value = stepping ? moved : value;
        increment = stepping ? turned : increment;
        counter = stepping ? counter - 1 : counter;
        return value;
    }

    // The due lanes draw in lane order: a draw above the middle, 16384, reverses, slightly less often than
    // one time in two; either way the count starts again.
    void flipCoins (CoinFlipGenerator& generator, Int4 due) noexcept;
};
} // namespace corvane
