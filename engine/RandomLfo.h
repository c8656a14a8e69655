#pragma once

#include "engine/CoinFlipGenerator.h"

namespace corvane
{
// A triangle between about -1 and +1 that moves by a fixed step per block, turns at the ends and,
// every period blocks, reverses at random on a coin flip.
struct RandomLfo
{
    // A new modulator's first coin flip comes after this many blocks, whatever its rate.
    static constexpr int firstCoinFlipBlocks = 20869;

    float value = 0.0f;
    float stepSize = 0.001f;
    float increment = 0.001f;
    int period = firstCoinFlipBlocks;
    int counter = firstCoinFlipBlocks;

    // Derives the step and the coin-flip period for a rate of rateFactor * modRate Hz at blockRate
    // blocks per second. The direction of travel, the value and the running count stay, so a new
    // period takes effect when the current count ends.
    void setRate (float blockRate, float rateFactor, float modRate) noexcept;

    // Back to where a new modulator at this rate starts: at 0, rising, its first coin flip still to come.
    void restart() noexcept
    {
        value = 0.0f;
        increment = stepSize;
        counter = firstCoinFlipBlocks;
    }

    // Advances one block and returns the new value; inline, as every chain stage calls it once a block.
    float step (CoinFlipGenerator& generator) noexcept
    {
        if (counter <= 0)
        {
            // A draw above the middle, 16384, reverses: slightly less often than one time in two.
            if (generator.next() > 16384)
                increment = -increment;
            counter = period;
        }

        value = value + increment;
        if (value >= 1.0f)
            increment = -stepSize;
        if (value <= -1.0f)
            increment = stepSize;
        --counter;
        return value;
    }
};
} // namespace corvane
