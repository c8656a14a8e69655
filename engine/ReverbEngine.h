#pragma once

#include "engine/AlignedBuffer.h"
#include "engine/AllpassChain.h"
#include "engine/BlockSize.h"
#include "engine/CoinFlipGenerator.h"
#include "engine/DenormalOffset.h"
#include "engine/EngineParameter.h"
#include "engine/FirstOrderFilter.h"
#include "engine/Interpolation.h"
#include "engine/ModulatedDelay.h"
#include "engine/PitchShifter.h"
#include "engine/SmoothedFloat.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace corvane
{

// The numeric values enter routineIndexOf with a step of 3, from mono at 0 to smallStereo at 3.
// Reordering or inserting a mode moves table slots.
enum class ReverbMode : int
{
    mono,
    bigStereo,
    mediumStereo,
    smallStereo
};

// Five choices that fall into three ShiftGroup values. A plain cast between the two enums does not
// work: bypass is 4 here but 2 there.
enum class ShiftMode : int
{
    single,
    dual,
    singleReverse,
    dualReverse,
    bypass
};

// Bright selects table slots 0 to 11, dark slots 12 to 23.
enum class ColorMode : int
{
    bright,
    dark
};

// Which pitch shifters the feedback path runs through; the reverse shift modes share a group with their
// forward ones, since the direction is set on the shifters themselves.
enum class ShiftGroup : int
{
    // These values are the fastest-changing part of the routine index, so they must stay 0 to 2.
    single,
    dual,
    bypass
};

// Four reverb modes times three shift groups times two colors. It sizes the table, so a new mode
// must change it together with the factors in routineIndexOf.
constexpr int numRoutines = 24;

// Gives each combination its own slot without gaps. For example mediumStereo, dual and dark give
// 12 * 1 + 3 * 2 + 1 = 19, and the largest, smallStereo with bypass and dark, gives 12 + 9 + 2 =
// 23.
constexpr int routineIndexOf (ReverbMode reverb, ShiftGroup shift, ColorMode color) noexcept
{
    return 12 * (int) color + 3 * (int) reverb + (int) shift;
}

// The mid/side weights of the stereo feedback matrix.
inline const float invSqrt2 = 1.0f / std::sqrt (2.0f);
// With weights of this size a sum and difference pair keeps its energy: (a + b)^2 / 2 + (a - b)^2
// / 2 = a^2 + b^2.
inline const float minusInvSqrt2 = -1.0f / std::sqrt (2.0f);

// The whole signal processor: parameter records, derived state, every building block and the 24 process
// routines, one per reverb mode, shift group and color mode. Everything is allocated at set-up: construction,
// and setSampleRate, which sizes the delay lines for the rate and so never belongs on the audio thread. The
// routines and the parameter operations allocate nothing.
class ReverbEngine
{
public:
    ReverbEngine();
    // The engine holds raw block pointers, and a memberwise copy would go on using the blocks of
    // its source.
    ReverbEngine (const ReverbEngine&) = delete;
    ReverbEngine& operator= (const ReverbEngine&) = delete;

    // The coin flips start from a fixed seed in every instance, so that a render repeats; clear() goes back to it.
    static constexpr std::uint32_t defaultCoinFlipSeed = 1;
    void setCoinFlipSeed (std::uint32_t seed) noexcept
    {
        coinFlipSeed = seed;
        coinFlipGenerator.state = seed;
    }

    void initParameter (int index) noexcept;
    void setParameter (int index, float normalized) noexcept;
    void setParameterPlain (int index, float plain) noexcept;
    float getParameter (int index) const noexcept;
    float getParameterDefaultValue (int index) const noexcept;

    // Set-up, as construction is: may allocate. Ignores rates of 0 and below and above maxSampleRate.
    void setSampleRate (int hz);
    void clear() noexcept;

    using ProcessRoutine = void (ReverbEngine::*) (const float* in0, const float* in1, float* out0, float* out1,
                                                   int numSamples) noexcept;
    // The entries must stand in the order of routineIndexOf. They are member pointers, so one
    // table serves every engine instance.
    static const std::array<ProcessRoutine, numRoutines> routineTable;

    // The routines are declared in index order, with the shift group changing fastest, then the
    // reverb mode, then the color: this one is 0 and processSmallStereoBypassDark is 23. They
    // share one signature because the table needs it.
    void processMonoSingleBright (const float*, const float*, float*, float*, int) noexcept;
    void processMonoDualBright (const float*, const float*, float*, float*, int) noexcept;
    void processMonoBypassBright (const float*, const float*, float*, float*, int) noexcept;
    void processBigStereoSingleBright (const float*, const float*, float*, float*, int) noexcept;
    void processBigStereoDualBright (const float*, const float*, float*, float*, int) noexcept;
    void processBigStereoBypassBright (const float*, const float*, float*, float*, int) noexcept;
    void processMediumStereoSingleBright (const float*, const float*, float*, float*, int) noexcept;
    void processMediumStereoDualBright (const float*, const float*, float*, float*, int) noexcept;
    void processMediumStereoBypassBright (const float*, const float*, float*, float*, int) noexcept;
    void processSmallStereoSingleBright (const float*, const float*, float*, float*, int) noexcept;
    void processSmallStereoDualBright (const float*, const float*, float*, float*, int) noexcept;
    void processSmallStereoBypassBright (const float*, const float*, float*, float*, int) noexcept;
    void processMonoSingleDark (const float*, const float*, float*, float*, int) noexcept;
    void processMonoDualDark (const float*, const float*, float*, float*, int) noexcept;
    void processMonoBypassDark (const float*, const float*, float*, float*, int) noexcept;
    void processBigStereoSingleDark (const float*, const float*, float*, float*, int) noexcept;
    void processBigStereoDualDark (const float*, const float*, float*, float*, int) noexcept;
    void processBigStereoBypassDark (const float*, const float*, float*, float*, int) noexcept;
    void processMediumStereoSingleDark (const float*, const float*, float*, float*, int) noexcept;
    void processMediumStereoDualDark (const float*, const float*, float*, float*, int) noexcept;
    void processMediumStereoBypassDark (const float*, const float*, float*, float*, int) noexcept;
    void processSmallStereoSingleDark (const float*, const float*, float*, float*, int) noexcept;
    void processSmallStereoDualDark (const float*, const float*, float*, float*, int) noexcept;
    void processSmallStereoBypassDark (const float*, const float*, float*, float*, int) noexcept;

    // Runs the routine that routineIndex selects.
    void process (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
    {
        (this->*routineTable[(size_t) routineIndex]) (in0, in1, out0, out1, numSamples);
    }

    // One pass of a signal block through delay line n at a length smoothed toward delayTargetSamples[target].
    float enterDelayStage (int n, int target, int slot, const float* in) noexcept;
    void processDelayStage (int n, int target, int slot, const float* in, float* out, Interpolation) noexcept;
    template <typename DelayStep>
    void processDelayStagePair (const DelayStep* pair, float* const* sideBlocks, Interpolation) noexcept;

    // The members below are public so that tests can observe the derived state; only the operations above
    // change them.
    int routineIndex = 0;
    int reverbModeIndex = 0, shiftModeIndex = 0, colorModeIndex = 0;
    std::array<EngineParameter, numParameters> parameters;
    float sampleRate = 44100.0f;
    float wetGain = 0.0f, dryGain = 1.0f;
    float feedbackGains[2] = { 0.0f, 0.0f };
    FirstOrderCoefficients scratchCoefficients;
    float diffusion = 0.0f;
    float highCutCoefficient = 1.0f;
    float smoothingMs = 200.0f;
    float lowCutFloorHz = 30.0f;
    float delayTargetSamples[6] = {};
    float smoothingCoefficient = 0.0f;
    float delaySamples[4] = {};
    float shortChainDelaysMs[16] = {};
    float longChainDelaysMs[16] = {};
    int blockPosition = 0;
    FirstOrderFilter lowCutFilters[2];
    PitchShifter pitchShifters[2];
    SmoothedFloat highCutStates[2];
    FirstOrderFilter allpassNumeratorSections[4];
    FirstOrderFilter allpassDenominatorSections[4];
    AllpassChain shortChains[4];
    AllpassChain longChains[2];
    InterpolatorBank interpolatorBank;
    std::uint32_t coinFlipSeed = defaultCoinFlipSeed;
    CoinFlipGenerator coinFlipGenerator { defaultCoinFlipSeed };
    ModulatedDelay delays[4];
    SmoothedFloat smoothedDelayLengths[4];
    DenormalOffset denormalOffsets[2];
    // Ten blocks match the eight work blocks and two io blocks declared below; another block
    // pointer needs a larger factor.
    AlignedBuffer blockStorage { 10 * blockSize };
    // These pointers and ioBlocks have no initializer here, so they must be set before
    // pipelineBlocks or a routine reads them.
    float* workBlocks[8];
    float* ioBlocks[2];

private:
    // The io blocks and the work blocks w0 to w4 by the labels the pipelines use.
    struct PipelineBlocks
    {
        // The order must match the braced list in pipelineBlocks, which fills the members by
        // position.
        float *io0, *io1, *w0, *w1, *w2, *w3, *w4;
    };
    // Copies pointers, not samples, so writes through the labels land in the engine's own blocks.
    // Work blocks 5 to 7 have no label.
    PipelineBlocks pipelineBlocks() const noexcept
    {
        return { ioBlocks[0], ioBlocks[1], workBlocks[0], workBlocks[1], workBlocks[2], workBlocks[3], workBlocks[4] };
    }

    void exchangeSamples (const float* in0, const float* in1, float* out0, float* out1, int count) noexcept;
    void allocateBlockBuffers() noexcept;
    void restartAsNew() noexcept;
    void parameterChanged (int index) noexcept;
    void selectProcessRoutine() noexcept;
    void updateDelayTargets() noexcept;
    float boundedPlainValue (int index) const noexcept;
    void setModeIndex (int index, float normalized) noexcept;
    void setUpChain (AllpassChain& chain, int numStages, const float* stageDelaysMs, float modRate, float rateSpread);
    void deriveSmoothingCoefficient() noexcept;

    template <ReverbMode reverb, ShiftGroup shift, ColorMode color>
    void processWith (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept;
    void applyMonoInputFilters (float* block) noexcept;
    void applyStereoInputFilters (float* const* sides) noexcept;
    template <ShiftGroup shift, ColorMode color>
    void runMonoPipeline() noexcept;
    template <ReverbMode reverb, ShiftGroup shift, ColorMode color>
    void runStereoPipeline() noexcept;
    template <ShiftGroup shift>
    void runFeedbackMatrix() noexcept;
    void boundFeedbackState (bool stereo) noexcept;
};

} // namespace corvane
