#pragma once

#include "engine/Float4.h"

namespace corvane
{
// cos x for four x in -pi/2 .. pi/2 at once; outside that range the error grows fast. The grains'
// half-sine fades need a cosine for every sample, and libm takes a call per sample where this takes
// a few vector operations. The Taylor series to x^12 stays within 1e-8 of the cosine over the
// range; float rounding adds about 1e-7, an absolute error, which is all that matters to a gain
// that fades to 0 at the ends.
inline Float4 polynomialCosine (Float4 x) noexcept
{
    const Float4 x2 = x * x;
    return 1.0f
           + x2 * (-1.0f / 2.0f
                   + x2 * (1.0f / 24.0f
                           + x2 * (-1.0f / 720.0f
                                   + x2 * (1.0f / 40320.0f + x2 * (-1.0f / 3628800.0f + x2 * (1.0f / 479001600.0f))))));
}
} // namespace corvane
