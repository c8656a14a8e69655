#pragma once

namespace corvane
{
// How a delay read or an allpass-chain stage interpolates its fractional delay.
enum class Interpolation
{
    linear,
    allpass
};
} // namespace corvane
