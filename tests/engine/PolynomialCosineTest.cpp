#include "engine/PolynomialCosine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane
{
// Across the whole range against cos in double: from the float just below -pi/2, where a grain's
// phase of 0 lands, through 0 to the float just above pi/2.
TEST (PolynomialCosine, StaysWithinHalfAMillionthOfCosine)
{
    constexpr float halfPi = 1.5707964f;
    constexpr int halfSteps = 2048;
    for (int i = -halfSteps; i <= halfSteps; ++i)
    {
        const float x = halfPi * static_cast<float> (i) / static_cast<float> (halfSteps);
        EXPECT_NEAR (polynomialCosine (broadcast (x))[0], std::cos (static_cast<double> (x)), 5e-7) << "at x = " << x;
    }
}
} // namespace corvane
