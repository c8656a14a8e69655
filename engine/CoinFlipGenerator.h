#pragma once

#include <cstdint>

namespace corvane
{
// The pseudo-random source of the allpass chains' direction changes: a 32-bit linear congruential
// step whose draws are bits 16 to 30 of the state. The state is public so that the engine can seed
// it and tests can make any draw come next.
struct CoinFlipGenerator
{
    std::uint32_t state = 0;

    static constexpr std::uint32_t step (std::uint32_t s) noexcept { return s * 214013u + 2531011u; }

    // Returns a value from 0 to 32767.
    int next() noexcept
    {
        state = step (state);
        return static_cast<int> ((state >> 16) & 32767u);
    }
};
} // namespace corvane
