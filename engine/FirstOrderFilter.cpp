/*
 * Computes first-order high-pass and allpass coefficients and filters blocks with them: one
 * section, two side by side on two blocks, or two in series. Each block function steps local
 * copies and writes back only their states, from which the recursion continues in the next block.
 */
#include "engine/FirstOrderFilter.h"

#include "engine/BlockSize.h"

namespace corvane
{
namespace
{
    // The bilinear pole term (1 - c) / (1 + c) shared by the high-pass and the allpass; the
    // constant is 6.28318, not 2 pi, which the filters' sound was tuned with.
    float bilinearPole (float frequency, float sampleRate) noexcept
    {
        // Needs a frequency above 0, as 0 ends in NaN; 1000 Hz at 48000 Hz gives c near 15.28 and
        // a result near -0.877.
        const float t = 1.0f / (6.28318f * frequency);
        const float c = 2.0f * sampleRate * t;
        const float onePlusC = 1.0f + c;
        return (1.0f - c) / onePlusC;
    }
} // namespace

FirstOrderCoefficients FirstOrderCoefficients::makeHighPass (float frequency, float sampleRate) noexcept
{
    return { 1.0f, -1.0f, bilinearPole (frequency, sampleRate) };
}

FirstOrderCoefficients FirstOrderCoefficients::makeAllpass (float frequency, float sampleRate) noexcept
{
    const float d = bilinearPole (frequency, sampleRate);
    // The numerator mirrors the denominator, so the gain is 1 at every frequency and only the
    // phase changes.
    return { d, 1.0f, d };
}

void FirstOrderFilter::setCoefficients (const FirstOrderCoefficients& c) noexcept
{
    // The raw order is a1, b0, b1, unlike the struct's; swapped floats would still compile.
    setRawCoefficients (c.a1, c.b0, c.b1);
}

void FirstOrderFilter::setRawCoefficients (float newA1, float newB0, float newB1) noexcept
{
    a1 = newA1;
    b0 = newB0;
    b1 = newB1;
}

void applyFirstOrderFilter (FirstOrderFilter& filter, const float* in, float* out) noexcept
{
    FirstOrderFilter section = filter;
    for (int k = 0; k < blockSize; ++k)
        out[k] = section.step (in[k]);
    filter.state = section.state;
}

void applyFirstOrderFilterPair (FirstOrderFilter* pair, float* const* blocks) noexcept
{
    FirstOrderFilterPair sections (pair[0], pair[1]);
    stepBlockPair (blocks, blocks, [&sections] (Float4 x) { return sections.step (x); });
    sections.storeStates (pair[0], pair[1]);
}

void applyFirstOrderFilterSeries (FirstOrderFilter& first, FirstOrderFilter& second, const float* in, float* between,
                                  float* out) noexcept
{
    FirstOrderFilter a = first, b = second;
    for (int k = 0; k < blockSize; ++k)
    {
        const float y = a.step (in[k]);
        between[k] = y;
        out[k] = b.step (y);
    }
    // The states are stored one after the other, so first and second must be different sections.
    first.state = a.state;
    second.state = b.state;
}
} // namespace corvane
