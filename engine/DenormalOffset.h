#pragma once

namespace corvane
{
// A tiny offset whose sign alternates from block to block, so that recursive filters never decay
// into denormals while no DC builds up.
struct DenormalOffset
{
    float value = 1.0e-15f;
};

void addDenormalOffset (DenormalOffset& offset, const float* in, float* out) noexcept;
} // namespace corvane
