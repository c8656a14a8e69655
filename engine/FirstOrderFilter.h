#pragma once

namespace corvane
{
// H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1), carried from a make function into a section.
struct FirstOrderCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

    // Not gain-normalised: the gain at half the sample rate is slightly above 1.
    static FirstOrderCoefficients makeHighPass (float frequency, float sampleRate) noexcept;
    static FirstOrderCoefficients makeAllpass (float frequency, float sampleRate) noexcept;
};

// One first-order section in transposed direct form; a new section passes its input unchanged.
struct FirstOrderFilter
{
    float a1 = 0.0f, b0 = 1.0f, b1 = 0.0f, state = 0.0f;

    // Coefficient changes keep the state, so a filter change needs no reset.
    void setCoefficients (const FirstOrderCoefficients& c) noexcept;
    void setRawCoefficients (float newA1, float newB0, float newB1) noexcept;
    void clear() noexcept { state = 0.0f; }
};

void applyFirstOrderFilter (FirstOrderFilter& filter, const float* in, float* out) noexcept;

// pair[0] and pair[1] filter blocks[0] and blocks[1] in place, side by side; the blocks are distinct.
void applyFirstOrderFilterPair (FirstOrderFilter* pair, float* const* blocks) noexcept;
} // namespace corvane
