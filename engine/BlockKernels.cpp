/*
 * Zeroes buffers and derives one-pole coefficients as 1 - exp(-x), which lie between 0 and 1 for
 * positive arguments.
 */
#include "engine/BlockKernels.h"

#include <cmath>

namespace corvane
{
void clearFloats (int count, float* p) noexcept
{
    for (int i = 0; i < count; ++i)
        p[i] = 0.0f;
}

float onePoleCoefficient (float frequency, float sampleRate) noexcept
{
    const float exponent = (frequency / sampleRate) * -6.2831855f;
    return 1.0f - std::exp (exponent);
}

float smoothingCoefficient (float timeMs, float updatesPerSecond) noexcept
{
    // 200 ms at 3000 updates per second gives -1/600, so a coefficient of about 0.00167.
    const float exponent = -1000.0f / (timeMs * updatesPerSecond);
    return 1.0f - std::exp (exponent);
}
} // namespace corvane
