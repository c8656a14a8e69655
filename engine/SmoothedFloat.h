#pragma once

#include "engine/AlignedBuffer.h"

namespace corvane
{
// A one-pole state: a control-value smoother updated once per block by its owner, or the memory
// of the one-pole low-pass, which also uses the scratch block.
struct SmoothedFloat
{
    float value = 0.0f;
    AlignedBuffer scratch { 128 };

    void clear() noexcept { value = 0.0f; }
};

// One block's step of a smoothed control value toward its target.
inline float glide (float value, float target, float coefficient) noexcept
{
    return value + (target - value) * coefficient;
}

// y[n] = a*x[n] + (1 - a)*y[n - 1]; the last output stays in state.value for the next block.
void applyOnePoleLowpass (SmoothedFloat& state, float coefficient, const float* in, float* out) noexcept;
} // namespace corvane
