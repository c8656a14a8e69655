#include "engine/RandomLfo.h"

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

void RandomLfo::setRate (float blockRate, float rateFactor, float modRate) noexcept
{
    const float rate = rateFactor * modRate;
    stepSize = (1.0f / blockRate) * rate * 2.0f;
    increment = increment >= 0.0f ? stepSize : -stepSize;

    const double divisor = static_cast<double> (rateFactor) * static_cast<double> (modRate) * static_cast<double> (3.14159f);
    period = saturatedPeriod (std::floor (static_cast<double> (blockRate) / divisor));
}

} // namespace corvane
