#include "engine/FourRandomLfos.h"

#include <cmath>
#include <limits>

namespace corvane
{
namespace
{
    // A rate of 0, or one so slow that the period leaves the 32-bit range, would give no
    // representable period; such a modulator stands still anyway, so its coin flips are simply
    // put off as far as an int allows.
    int saturatedPeriod (double blocks) noexcept
    {
        constexpr double longest = std::numeric_limits<int>::max();
        if (! (blocks < longest))
            return std::numeric_limits<int>::max();
        return blocks > 0.0 ? static_cast<int> (blocks) : 0;
    }
} // namespace

void FourRandomLfos::setRate (int lane, float blockRate, float rateFactor, float modRate) noexcept
{
    const float rate = rateFactor * modRate;
    stepSize[lane] = (1.0f / blockRate) * rate * 2.0f;
    increment[lane] = increment[lane] >= 0.0f ? stepSize[lane] : -stepSize[lane];

    const double divisor = static_cast<double> (rateFactor) * static_cast<double> (modRate) * static_cast<double> (3.14159f);
    period[lane] = saturatedPeriod (std::floor (static_cast<double> (blockRate) / divisor));
}

void FourRandomLfos::flipCoins (CoinFlipGenerator& generator, Int4 due) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
    {
        if (due[lane] == 0)
            continue;
        if (generator.next() > 16384)
            increment[lane] = -increment[lane];
        counter[lane] = period[lane];
    }
}
} // namespace corvane
