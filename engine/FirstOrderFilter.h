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

    // One sample. Block kernels step a local copy, which the stores of their output cannot alias,
    // so that the state stays in a register.
    float step (float x) noexcept
    {
        const float y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};

void applyFirstOrderFilter (FirstOrderFilter& filter, const float* in, float* out) noexcept;

// pair[0] and pair[1] filter blocks[0] and blocks[1] in place, side by side; the blocks are distinct.
void applyFirstOrderFilterPair (FirstOrderFilter* pair, float* const* blocks) noexcept;

// first filters in into between and second filters that into out, sample by sample, so that the two
// recursions overlap; in may be between, out is distinct from both.
void applyFirstOrderFilterSeries (FirstOrderFilter& first, FirstOrderFilter& second, const float* in, float* between,
                                  float* out) noexcept;
} // namespace corvane
