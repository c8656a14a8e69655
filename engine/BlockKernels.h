#pragma once

namespace corvane
{
// Sets count floats to 0; does nothing for a count of 0 or below.
void clearFloats (int count, float* p) noexcept;

// Coefficient a of the one-pole low-pass y = a*x + (1 - a)*y[-1] for a cut-off frequency.
float onePoleCoefficient (float frequency, float sampleRate) noexcept;

// Per-update coefficient of a one-pole smoother that covers 1 - 1/e of a step in timeMs.
float smoothingCoefficient (float timeMs, float updatesPerSecond) noexcept;
} // namespace corvane
