#pragma once

#include "engine/BlockKernels.h"
#include "engine/Float4.h"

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

// One sample through a section in transposed direct form, y = b0*x + state and then
// state = b1*x - a1*y: of one section in floats, or of sections side by side in vectors.
template <typename Value>
inline Value stepTransposedDirectForm (Value x, Value b0, Value b1, Value a1, Value& state) noexcept
{
    const Value y = b0 * x + state;
    state = b1 * x - a1 * y;
    return y;
}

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
        return stepTransposedDirectForm (x, b0, b1, a1, state);
    }
};

// Two sections side by side in the lanes of lanePair, for two blocks that pass through them at once
// (stepBlockPair).
struct FirstOrderFilterPair
{
    Float4 a1, b0, b1, state;

    FirstOrderFilterPair (const FirstOrderFilter& first, const FirstOrderFilter& second) noexcept
        : a1 (lanePair (first.a1, second.a1)),
          b0 (lanePair (first.b0, second.b0)),
          b1 (lanePair (first.b1, second.b1)),
          state (lanePair (first.state, second.state))
    {
    }

    Float4 step (Float4 x) noexcept
    {
        return stepTransposedDirectForm (x, b0, b1, a1, state);
    }

    void storeStates (FirstOrderFilter& first, FirstOrderFilter& second) const noexcept
    {
        first.state = state[0];
        second.state = state[1];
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
