#pragma once

#include "engine/CoinFlipGenerator.h"
#include "engine/FourRandomLfos.h"
#include "engine/Interpolation.h"
#include "engine/InterpolatorBank.h"
#include "engine/ModulatedDelay.h"
#include "engine/SmoothedFloat.h"

#include <array>

namespace corvane
{
// A series of up to 32 Schroeder allpass stages whose delays are fixed shares of one smoothed
// delay length plus a slow random modulation per stage. Delay length, gain and modulation depth
// glide once per block, so parameter changes never click.
//
// The active stages hold their longest delay at the current rate, with room for the modulation,
// and no more. A stage-delay table or a stage count sizes them anew and may allocate, so both
// belong to the owner's set-up; so does the rate change that sets the table again.
class AllpassChain
{
public:
    static constexpr int maxStages = 32;
    // The deepest modulation the engine sets; active stages leave room for it.
    static constexpr float maxModDepthMs = 3.0f;

    AllpassChain();

    void setSampleRate (float rate);
    void setBlockSize (float n);
    void setNumStages (int n);
    // Takes numStages entries in milliseconds; the longest becomes maxDelaySamples.
    void setStageDelaysMs (const float* tableMs);
    void setMaxDelaySamples (int n);
    void setModRate (float rate);
    void setRateSpread (float spread);
    void setModDepthMs (float ms);
    void setSize (float s);
    void setSizeImmediately (float s);
    void setGain (float g);
    void setSmoothingMs (float ms);

    // Silences the active stages; the modulators, the gain and the depth carry on.
    void clear() noexcept;
    // Brings the active stages' modulators back to where a new chain has them.
    void restartModulation() noexcept;

    // A block in two halves, so that a pipeline can interpolate the taps of all its chains side by
    // side: prepare() does what does not depend on the signal (the glides, the modulators with their
    // coin flips, the taps) and, for allpass interpolation, adds one interpolator per stage to the
    // bank; once the bank has run, finish() applies the gain terms to the signal and stores it. Chains
    // prepare in the order they run, so the coin flips come in that order.
    void prepare (Interpolation interpolation, CoinFlipGenerator& generator, InterpolatorBank& bank) noexcept;
    void finish (const float* in, float* out) noexcept;

    // Both halves for this chain alone.
    void process (const float* in, float* out, Interpolation interpolation, CoinFlipGenerator& generator) noexcept;

    // The state is open to the engine's tests and diagnostics; change it through the setters.
    float sampleRate = 48000.0f;
    float blockSize = 16.0f;
    int numStages = 8;
    float stageSpacing = 1.213f;
    float modRate = 0.5f;
    float rateSpread = 1.007f;
    float modDepthMs = 1.0f;
    float modDepthSamples = 48.0f;
    float gain = 0.618f;
    std::array<float, maxStages> relativeDelays {};
    float size = 0.7f;
    int maxDelaySamples = 4096;
    float delaySamples = 0.0f;
    float smoothingMs = 200.0f;
    float smoothingCoefficient = 0.0f;
    std::array<ModulatedDelay, maxStages> stages;
    // Stage j is lane j % 4 of modulator j / 4.
    std::array<FourRandomLfos, maxStages / 4> lfos {};
    SmoothedFloat smoothedDelay, smoothedGain, smoothedDepth;

private:
    // What prepare() leaves for finish(): the block's gain, how its taps were interpolated, the
    // interpolators of the stages, four to a group, with their memories, which go back to the stages,
    // and the interpolated taps, one row per stage.
    float blockGain = 0.0f;
    Interpolation blockInterpolation = Interpolation::linear;
    std::array<FourInterpolators, maxStages / 4> interpolators {};
    float interpolatorStates[maxStages] {};
    alignas (16) float delayedRows[maxStages][corvane::blockSize] {};
    // A window that wraps round its line is unrolled here.
    float unrolledWindows[maxStages][corvane::blockSize + 1] {};

    void setUpInterpolators (int group, const FourDelayTaps& taps) noexcept;

    void deriveRelativeDelaysFromSpacing() noexcept;
    void deriveModulation() noexcept;
    void deriveSmoothingCoefficient() noexcept;
    void resetDelayLength() noexcept;
    void clearActiveStages() noexcept;
    int activeStageLength (int longestDelay, float rate) const noexcept;
};

// One allpass stage over a block; the stage reads before it writes, so delay d delays by d - 16
// samples. A delay that is not finite or lies outside 32 .. length + 15 is limited to that range
// first, so every tap lies in an earlier block and none wraps.
void processAllpassStageLinear (ModulatedDelay& stage, const float* in, float* out, float delay, float gain) noexcept;
void processAllpassStageAllpassInterp (ModulatedDelay& stage, const float* in, float* out, float delay, float gain) noexcept;
} // namespace corvane
