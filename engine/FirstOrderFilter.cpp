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
    return { d, 1.0f, d };
}

void FirstOrderFilter::setCoefficients (const FirstOrderCoefficients& c) noexcept
{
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
    float s = filter.state;
    for (int k = 0; k < blockSize; ++k)
    {
        const float x = in[k];
        const float y = filter.b0 * x + s;
        out[k] = y;
        s = filter.b1 * x - filter.a1 * y;
    }
    filter.state = s;
}
} // namespace corvane
