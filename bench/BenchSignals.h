#pragma once

#include "engine/BlockSize.h"

#include <cstdint>

namespace corvane::bench
{
// A 16-byte aligned block of seeded noise.
struct alignas (16) NoiseBlock
{
    float samples[blockSize];

    explicit NoiseBlock (std::uint32_t seed)
    {
        for (auto& x : samples)
        {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
        }
    }
};
} // namespace corvane::bench
