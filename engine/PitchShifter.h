#pragma once

#include "engine/Float4.h"
#include "engine/ModulatedDelay.h"
#include "engine/SmoothedFloat.h"

#include <cstdint>

namespace corvane
{
// A two-grain delay-line pitch shifter. Each grain reads the recent input at a delay that sweeps
// through a window, faded by a half-sine, and restarts with a fresh random delay offset when its
// phase passes the window's end; the second grain runs half a window behind the first.
class PitchShifter
{
public:
    struct Grain
    {
        float phase = 0.0f;
        float jitter = 0.0f; // samples added to the read delay, drawn anew at each restart
    };

    PitchShifter();

    void setSampleRate (float rate);
    void setBlockSize (int n);
    void setShift (float semitones);
    // Above 0.5 the grains read backwards.
    void setReverse (float x);
    void setWindowMs (float ms);
    // Converted at the current rate and kept in samples through later rate changes.
    void setJitterMs (float ms);
    void setSmoothingMs (float ms);

    // Silences the line and restarts the grains; the jitter generator and the smoothers carry on.
    void clear() noexcept;
    // Brings the jitter generator and the grains' jitters back to where a new shifter has them.
    void restartJitter() noexcept;

    void process (const float* in, float* out) noexcept;

    // The engine resizes the line, and the shifter lengthens it when the rate or window asks for
    // more: setSampleRate, setWindowMs and setJitterMs may allocate and belong to set-up.
    ModulatedDelay line;

    // The state is open to the engine's tests and diagnostics; change it through the setters.
    float sampleRate = 22000.0f;
    float blockSize = 1.0f;
    float shiftSemitones = 0.05f;
    float direction = 1.0f;
    float windowMs = 4800.0f / 22.0f;
    float windowSamples = 4800.0f;
    float baseDelayMs = 5.0f;
    float baseDelaySamples = 110.0f;
    float jitterAmplitude = 66.0f;
    float phaseIncrement = 0.0f;
    float smoothingMs = 20.0f;
    float smoothingCoefficient = 0.0f;
    static constexpr std::uint32_t jitterSeed = 1235; // fixed, so that every run of the shifter replays exactly
    std::uint32_t randomState = jitterSeed;
    Grain grains[2];
    SmoothedFloat smoothedWindow, smoothedBaseDelay;

private:
    void derivePhaseIncrement() noexcept;
    void deriveSmoothingCoefficient() noexcept;
    void deriveWindowSamples() noexcept;
    void deriveBaseDelaySamples() noexcept;
    void fitLineToLongestRead();
    float drawJitter() noexcept;
    void stepPhases (float (&phases)[2][corvane::blockSize], std::uint32_t (&restarts)[2]) noexcept;
    bool stepPhasesWithinWindow (float (&phases)[2][corvane::blockSize]) noexcept;
    void drawJitters (Grain& grain, std::uint32_t restarts, float* jitters) noexcept;
    Float4 readGrain (const float* phases, const float* jitters, int q, float window, float baseDelay, float longest) const noexcept;
};
} // namespace corvane
