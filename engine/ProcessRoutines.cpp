// The 24 process routines: one sample loop around one block pipeline per reverb mode, generated from a single
// template. The shift group and the color mode only change which blocks and kernels a pipeline step uses, so
// they are template arguments resolved at compile time and no mode is tested per sample or per block.

#include "engine/BlockKernels.h"
#include "engine/Float4.h"
#include "engine/ReverbEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane
{

namespace
{
// The fed-back blocks are bounded well above full scale: a loop whose gain exceeds 1 (the dual shifter mix,
// grain sums above 1, filter peaks at full feedback) then settles at a finite level, while every signal that
// stays below the threshold passes bit for bit.
constexpr float limitThreshold = 4.0f;   // about +12 dBFS
constexpr float limitCeiling = 8.0f;     // about +18 dBFS

// One turn of the feedback matrix: sum = (a + b) / sqrt 2 and difference = (a - b) / sqrt 2, both
// from a's share, four samples at a time. Each input sample is read before the outputs of its sample
// are written, so the outputs may be the inputs.
void rotateMidSide (const float* a, const float* b, float* sum, float* difference) noexcept
{
    const float c = invSqrt2, minusC = minusInvSqrt2;
    for (int k = 0; k < blockSize; k += 4)
    {
        const Float4 share = loadFloat4 (a + k) * c, other = loadFloat4 (b + k);
        storeFloat4 (other * c + share, sum + k);
        storeFloat4 (other * minusC + share, difference + k);
    }
}

float softLimit (float x) noexcept
{
    const float span = limitCeiling - limitThreshold;
    const float magnitude = limitThreshold + span * std::tanh ((std::fabs (x) - limitThreshold) / span);
    return std::copysign (magnitude, x);
}

// Returns false when the block holds a value that is not finite.
bool limitBlock (float* block) noexcept
{
    // |x| <= threshold, four samples at a time; a value that is not a number fails the comparison.
    Int4 within = { -1, -1, -1, -1 }; // a comparison sets all bits of a lane that holds
    for (int k = 0; k < blockSize; k += 4)
    {
        const Int4 magnitude = (Int4) loadFloat4 (block + k) & 0x7fffffff;
        within &= (Float4) magnitude <= limitThreshold;
    }
    if (allLanes (within))
        return true;

    for (int k = 0; k < blockSize; ++k)
    {
        if (! std::isfinite (block[k]))
            return false;
        if (std::fabs (block[k]) > limitThreshold)
            block[k] = softLimit (block[k]);
    }
    return true;
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

Float4 finiteOrZero (Float4 x) noexcept
{
    return finiteLanes (x) ? x : broadcast (0.0f);
}

// An output sample of the frame, or four: the wet sample of the block before mixed with the dry input.
template <typename Value>
Value mixWetAndDry (Value wet, Value dry, float wetGain, float dryGain) noexcept
{
    return wet * wetGain + dryGain * dry;
}

void copyBlock (const float* from, float* to) noexcept
{
    std::memcpy (to, from, sizeof (float) * blockSize);
}

// One sample through the input filters: the low cut, the high cut and the first allpass section, for one
// side in floats or for both side by side in vectors.
template <typename Section, typename Value>
Value filterInput (Section& lowCut, Value& highCut, Section& allpass, Value a, Value feedback, Value x) noexcept
{
    highCut = a * lowCut.step (x) + feedback * highCut;
    return allpass.step (highCut);
}

constexpr Interpolation firstLayerInterpolation (ColorMode color) noexcept
{
    return color == ColorMode::bright ? Interpolation::allpass : Interpolation::linear;
}

// What distinguishes the three stereo networks: their chains and their delay stages.
struct ChainStep
{
    bool isLong;         // a long chain, else a short one
    int index;
    int side;            // 0 left (w0), 1 right (w1)
    bool endsSide;       // the side's last chain: writes w2 / w3 in the bypass group
    bool followsColor;   // the first chain layer: linear interpolation when dark
};

struct DelayStep
{
    int delay, target, slot, side;
    bool afterWetCopy;
    bool bypassOnly;
};

struct StereoNetwork
{
    std::array<ChainStep, 6> chains;
    int numChains;
    std::array<DelayStep, 4> delays;
    int numDelays;
    bool delayReadsFollowColor;
};

constexpr StereoNetwork bigStereoNetwork {
    { { { false, 0, 0, false, true },
        { false, 3, 0, false, true },
        { false, 1, 1, false, true },
        { false, 2, 1, false, true },
        { true, 0, 0, true, false },
        { true, 1, 1, true, false } } },
    6,
    { { { 2, 4, 2, 0, true, false }, { 3, 5, 3, 1, true, false } } },
    2,
    true
};

constexpr StereoNetwork mediumStereoNetwork {
    { { { true, 0, 0, true, true }, { true, 1, 1, true, true } } },
    2,
    { { { 0, 0, 0, 0, false, false },
        { 1, 1, 1, 1, false, false },
        { 2, 2, 2, 0, true, true },
        { 3, 3, 3, 1, true, true } } },
    4,
    false
};

constexpr StereoNetwork smallStereoNetwork {
    { { { false, 0, 0, true, true }, { false, 1, 1, true, true } } },
    2,
    { { { 0, 2, 2, 0, false, false }, { 1, 3, 3, 1, false, false } } },
    2,
    false
};

// The delay stages come as left and right pairs that run at the same point of the pipeline.
constexpr bool delaysComeInPairs (const StereoNetwork& network) noexcept
{
    for (int i = 0; i < network.numDelays; i += 2)
    {
        const DelayStep& left = network.delays[(size_t) i];
        const DelayStep& right = network.delays[(size_t) i + 1];
        if (left.side != 0 || right.side != 1 || left.afterWetCopy != right.afterWetCopy
            || left.bypassOnly != right.bypassOnly)
            return false;
    }
    return network.numDelays % 2 == 0;
}
static_assert (delaysComeInPairs (bigStereoNetwork) && delaysComeInPairs (mediumStereoNetwork)
               && delaysComeInPairs (smallStereoNetwork));

constexpr const StereoNetwork& stereoNetworkOf (ReverbMode reverb) noexcept
{
    return reverb == ReverbMode::bigStereo      ? bigStereoNetwork
           : reverb == ReverbMode::mediumStereo ? mediumStereoNetwork
                                                : smallStereoNetwork;
}
} // namespace

template <ReverbMode reverb, ShiftGroup shift, ColorMode color>
void ReverbEngine::processWith (const float* in0, const float* in1, float* out0, float* out1,
                                int numSamples) noexcept
{
    for (int i = 0; i < numSamples;)
    {
        // The samples up to the end of the current block are exchanged in one run.
        const int run = std::min (numSamples - i, blockSize - blockPosition);
        exchangeSamples (in0 + i, in1 + i, out0 + i, out1 + i, run);
        i += run;
        blockPosition += run;

        if (blockPosition == blockSize)
        {
            blockPosition = 0;
            if constexpr (reverb == ReverbMode::mono)
                runMonoPipeline<shift, color>();
            else
                runStereoPipeline<reverb, shift, color>();
            boundFeedbackState (reverb != ReverbMode::mono);
        }
    }
}

// Four samples at a time, then one by one. Both inputs of the samples are read before their outputs are
// written: the outputs may share storage with the inputs.
void ReverbEngine::exchangeSamples (const float* in0, const float* in1, float* out0, float* out1,
                                    int count) noexcept
{
    float* const io0 = ioBlocks[0] + blockPosition;
    float* const io1 = ioBlocks[1] + blockPosition;
    const float wet = wetGain, dry = dryGain;
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const Float4 x0 = finiteOrZero (loadFloat4 (in0 + k)), x1 = finiteOrZero (loadFloat4 (in1 + k));
        storeFloat4 (mixWetAndDry (loadFloat4 (io0 + k), x0, wet, dry), out0 + k);
        storeFloat4 (mixWetAndDry (loadFloat4 (io1 + k), x1, wet, dry), out1 + k);
        storeFloat4 (x0, io0 + k);
        storeFloat4 (x1, io1 + k);
    }
    for (; k < count; ++k)
    {
        const float x0 = finiteOrZero (in0[k]), x1 = finiteOrZero (in1[k]);
        out0[k] = mixWetAndDry (io0[k], x0, wet, dry);
        out1[k] = mixWetAndDry (io1[k], x1, wet, dry);
        io0[k] = x0;
        io1[k] = x1;
    }
}

// The low cut, the high cut and the first allpass section of the input, in place. A sample passes all
// three before the next one starts, so that the sections' recursions overlap; each keeps its own
// operations in their order.
void ReverbEngine::applyMonoInputFilters (float* block) noexcept
{
    FirstOrderFilter lowCut = lowCutFilters[0], allpass = allpassNumeratorSections[0];
    float highCut = highCutStates[0].value;
    const float a = highCutCoefficient, feedback = 1.0f - a;
    for (int k = 0; k < blockSize; ++k)
        block[k] = filterInput (lowCut, highCut, allpass, a, feedback, block[k]);
    lowCutFilters[0].state = lowCut.state;
    highCutStates[0].value = highCut;
    allpassNumeratorSections[0].state = allpass.state;
}

// The same for the two sides of the stereo pipelines, side by side in the lanes of one vector.
void ReverbEngine::applyStereoInputFilters (float* const* sides) noexcept
{
    FirstOrderFilterPair lowCut (lowCutFilters[0], lowCutFilters[1]);
    FirstOrderFilterPair allpass (allpassNumeratorSections[0], allpassNumeratorSections[1]);
    Float4 highCut = lanePair (highCutStates[0].value, highCutStates[1].value);
    const float coefficient = highCutCoefficient;
    const Float4 a = broadcast (coefficient), feedback = broadcast (1.0f - coefficient);
    stepBlockPair (sides, sides, [&] (Float4 x) { return filterInput (lowCut, highCut, allpass, a, feedback, x); });
    lowCut.storeStates (lowCutFilters[0], lowCutFilters[1]);
    highCutStates[0].value = highCut[0];
    highCutStates[1].value = highCut[1];
    allpass.storeStates (allpassNumeratorSections[0], allpassNumeratorSections[1]);
}

template <ShiftGroup shift, ColorMode color>
void ReverbEngine::runMonoPipeline() noexcept
{
    const auto [io0, io1, w0, w1, w2, w3, w4] = pipelineBlocks();
    InterpolatorBank& bank = interpolatorBank;

    for (int k = 0; k < blockSize; ++k)
        w1[k] = io0[k] * 0.5f;
    for (int k = 0; k < blockSize; ++k)
        w0[k] = io1[k] * 0.5f + w1[k];

    addDenormalOffset (denormalOffsets[0], w0, w0);

    const float g = feedbackGains[1];
    for (int k = 0; k < blockSize; ++k)
        w0[k] = w2[k] * g + w0[k];

    applyMonoInputFilters (w0);

    // The chains' taps do not depend on this block's signal: interpolating them all at once lets their
    // recursions overlap with each other, and coming after the input filters, with those filters' own
    // chains of dependent operations.
    bank.clear();
    for (auto& chain : shortChains)
        chain.prepare (firstLayerInterpolation (color), coinFlipGenerator, bank);
    for (auto& chain : longChains)
        chain.prepare (Interpolation::allpass, coinFlipGenerator, bank);
    bank.run();

    for (auto& chain : shortChains)
        chain.finish (w0, w0);

    // The shifter takes w0 and the long chains w1, the same block one section further on: the two
    // sections run side by side.
    applyFirstOrderFilterSeries (allpassDenominatorSections[2], allpassNumeratorSections[1], w0, w0, w1);

    if constexpr (shift == ShiftGroup::single)
    {
        pitchShifters[0].process (w0, w2);
    }
    else if constexpr (shift == ShiftGroup::dual)
    {
        pitchShifters[0].process (w0, w2);
        pitchShifters[1].process (w0, w3);
        for (int k = 0; k < blockSize; ++k)
            w4[k] = w2[k] * 0.7071f;
        for (int k = 0; k < blockSize; ++k)
            w2[k] = w3[k] * 0.7071f + w4[k];
    }
    else
    {
        processDelayStage (2, 4, 2, w0, w2, Interpolation::allpass);
    }

    longChains[0].finish (w1, io0);
    longChains[1].finish (w1, io1);
    float* const ioPair[2] = { io0, io1 };
    applyFirstOrderFilterPair (allpassDenominatorSections, ioPair);
}

template <ReverbMode reverb, ShiftGroup shift, ColorMode color>
void ReverbEngine::runStereoPipeline() noexcept
{
    constexpr const StereoNetwork& network = stereoNetworkOf (reverb);
    constexpr bool bypass = shift == ShiftGroup::bypass;
    constexpr Interpolation firstLayer = firstLayerInterpolation (color);
    constexpr Interpolation delayReads = network.delayReadsFollowColor ? firstLayer : Interpolation::allpass;

    const auto [io0, io1, w0, w1, w2, w3, w4] = pipelineBlocks();
    float* const sideBlocks[2] = { w0, w1 };
    float* const chainOutputs[2] = { bypass ? w2 : w0, bypass ? w3 : w1 };
    const auto chainOf = [this] (const ChainStep& step) -> AllpassChain&
    { return step.isLong ? longChains[step.index] : shortChains[step.index]; };
    InterpolatorBank& bank = interpolatorBank;

    // Cross-coupled feedback: the left input takes the right feedback and the right input the left one.
    const float g = feedbackGains[1];
    for (int k = 0; k < blockSize; ++k)
        w0[k] = w3[k] * g + io0[k];
    for (int k = 0; k < blockSize; ++k)
        w1[k] = w2[k] * g + io1[k];

    for (int side = 0; side < 2; ++side)
        addDenormalOffset (denormalOffsets[side], sideBlocks[side], sideBlocks[side]);
    applyStereoInputFilters (sideBlocks);

    // As in the mono pipeline, the chains' taps are interpolated before the signal reaches them. The
    // chain loops are unrolled, so that each chain and its blocks are known at compile time.
    bank.clear();
#pragma GCC unroll 6
    for (int i = 0; i < network.numChains; ++i)
    {
        const ChainStep& step = network.chains[(size_t) i];
        chainOf (step).prepare (step.followsColor ? firstLayer : Interpolation::allpass, coinFlipGenerator, bank);
    }
    bank.run();

#pragma GCC unroll 6
    for (int i = 0; i < network.numChains; ++i)
    {
        const ChainStep& step = network.chains[(size_t) i];
        float* const output = step.endsSide ? chainOutputs[step.side] : sideBlocks[step.side];
        chainOf (step).finish (sideBlocks[step.side], output);
    }

    applyFirstOrderFilterPair (allpassDenominatorSections, chainOutputs);

    const auto runDelays = [&] (bool afterWetCopy)
    {
        for (int i = 0; i < network.numDelays; i += 2)
        {
            const DelayStep* const pair = &network.delays[(size_t) i];
            if (pair[0].afterWetCopy != afterWetCopy || (pair[0].bypassOnly && ! bypass))
                continue;
            processDelayStagePair (pair, chainOutputs, delayReads);
        }
    };
    runDelays (false);
    copyBlock (chainOutputs[0], io0);
    copyBlock (chainOutputs[1], io1);
    runDelays (true);

    if constexpr (! bypass)
        runFeedbackMatrix<shift>();
}

// The feedback matrix: only the mid (and in the dual group the side) of the fed-back signal changes pitch on
// each trip.
template <ShiftGroup shift>
void ReverbEngine::runFeedbackMatrix() noexcept
{
    const auto [io0, io1, w0, w1, w2, w3, w4] = pipelineBlocks();

    rotateMidSide (w0, w1, w0, w1);
    pitchShifters[0].process (w0, w0);
    if constexpr (shift == ShiftGroup::dual)
        pitchShifters[1].process (w1, w1);
    rotateMidSide (w0, w1, w2, w3);
}

// The wet blocks are bounded with the feedback blocks, so the output stays below +24 dBFS for any input
// within full scale.
void ReverbEngine::boundFeedbackState (bool stereo) noexcept
{
    bool finite = limitBlock (workBlocks[2]);
    if (stereo)
        finite &= limitBlock (workBlocks[3]);
    finite &= limitBlock (ioBlocks[0]);
    finite &= limitBlock (ioBlocks[1]);

    // Anything that is not finite would stay in every state of the loop for good.
    if (! finite)
        clear();
}

// Glides the stage's delay length and writes the block into its line; the read follows.
float ReverbEngine::enterDelayStage (int n, int target, int slot, const float* in) noexcept
{
    ModulatedDelay& line = delays[n];
    float& length = smoothedDelayLengths[n].value;
    const float longest = (float) (line.length - blockSize - 1);
    const auto usable = [longest] (float value, float fallback)
    { return std::isfinite (value) ? std::clamp (value, 0.0f, longest) : fallback; };

    const float goal = usable (delayTargetSamples[target], 0.0f);
    length = usable (glide (length, goal, smoothingCoefficient), goal);
    delaySamples[slot] = length;

    writeDelayBlock (line, in);
    return length;
}

void ReverbEngine::processDelayStage (int n, int target, int slot, const float* in, float* out,
                                      Interpolation interpolation) noexcept
{
    const float length = enterDelayStage (n, target, slot, in);
    if (interpolation == Interpolation::allpass)
        readDelayAllpassInterp (delays[n], length, out);
    else
        readDelayLinear (delays[n], length, out);
    delays[n].advance();
}

// The left and the right stage of a pair use distinct lines and blocks, so their allpass reads, long
// chains of dependent operations, can run side by side.
template <typename DelayStep>
void ReverbEngine::processDelayStagePair (const DelayStep* pair, float* const* sideBlocks,
                                          Interpolation interpolation) noexcept
{
    ModulatedDelay* lines[2];
    float lengths[2];
    float* blocks[2];
    for (int i = 0; i < 2; ++i)
    {
        const DelayStep& step = pair[i];
        lines[i] = &delays[step.delay];
        blocks[i] = sideBlocks[step.side];
        lengths[i] = enterDelayStage (step.delay, step.target, step.slot, blocks[i]);
    }
    if (interpolation == Interpolation::allpass)
        readDelayPairAllpassInterp (lines, lengths, blocks);
    else
        for (int i = 0; i < 2; ++i)
            readDelayLinear (*lines[i], lengths[i], blocks[i]);
    for (int i = 0; i < 2; ++i)
        lines[i]->advance();
}

// Each named routine is the template for its reverb mode, shift group and color mode.
void ReverbEngine::processMonoSingleBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mono, ShiftGroup::single, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMonoDualBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mono, ShiftGroup::dual, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMonoBypassBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mono, ShiftGroup::bypass, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processBigStereoSingleBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::bigStereo, ShiftGroup::single, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processBigStereoDualBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::bigStereo, ShiftGroup::dual, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processBigStereoBypassBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::bigStereo, ShiftGroup::bypass, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMediumStereoSingleBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mediumStereo, ShiftGroup::single, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMediumStereoDualBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mediumStereo, ShiftGroup::dual, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMediumStereoBypassBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mediumStereo, ShiftGroup::bypass, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processSmallStereoSingleBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::smallStereo, ShiftGroup::single, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processSmallStereoDualBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::smallStereo, ShiftGroup::dual, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processSmallStereoBypassBright (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::smallStereo, ShiftGroup::bypass, ColorMode::bright> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMonoSingleDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mono, ShiftGroup::single, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMonoDualDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mono, ShiftGroup::dual, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMonoBypassDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mono, ShiftGroup::bypass, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processBigStereoSingleDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::bigStereo, ShiftGroup::single, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processBigStereoDualDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::bigStereo, ShiftGroup::dual, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processBigStereoBypassDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::bigStereo, ShiftGroup::bypass, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMediumStereoSingleDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mediumStereo, ShiftGroup::single, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMediumStereoDualDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mediumStereo, ShiftGroup::dual, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processMediumStereoBypassDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::mediumStereo, ShiftGroup::bypass, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processSmallStereoSingleDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::smallStereo, ShiftGroup::single, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processSmallStereoDualDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::smallStereo, ShiftGroup::dual, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

void ReverbEngine::processSmallStereoBypassDark (const float* in0, const float* in1, float* out0, float* out1,
    int numSamples) noexcept
{
    processWith<ReverbMode::smallStereo, ShiftGroup::bypass, ColorMode::dark> (in0, in1, out0, out1, numSamples);
}

namespace
{
struct NamedRoutine
{
    const char* name;
    ReverbEngine::ProcessRoutine routine;
};

// In routine-index order; the check below holds every row to the name its index stands for.
constexpr NamedRoutine namedRoutines[numRoutines] = {
    { "processMonoSingleBright", &ReverbEngine::processMonoSingleBright },
    { "processMonoDualBright", &ReverbEngine::processMonoDualBright },
    { "processMonoBypassBright", &ReverbEngine::processMonoBypassBright },
    { "processBigStereoSingleBright", &ReverbEngine::processBigStereoSingleBright },
    { "processBigStereoDualBright", &ReverbEngine::processBigStereoDualBright },
    { "processBigStereoBypassBright", &ReverbEngine::processBigStereoBypassBright },
    { "processMediumStereoSingleBright", &ReverbEngine::processMediumStereoSingleBright },
    { "processMediumStereoDualBright", &ReverbEngine::processMediumStereoDualBright },
    { "processMediumStereoBypassBright", &ReverbEngine::processMediumStereoBypassBright },
    { "processSmallStereoSingleBright", &ReverbEngine::processSmallStereoSingleBright },
    { "processSmallStereoDualBright", &ReverbEngine::processSmallStereoDualBright },
    { "processSmallStereoBypassBright", &ReverbEngine::processSmallStereoBypassBright },
    { "processMonoSingleDark", &ReverbEngine::processMonoSingleDark },
    { "processMonoDualDark", &ReverbEngine::processMonoDualDark },
    { "processMonoBypassDark", &ReverbEngine::processMonoBypassDark },
    { "processBigStereoSingleDark", &ReverbEngine::processBigStereoSingleDark },
    { "processBigStereoDualDark", &ReverbEngine::processBigStereoDualDark },
    { "processBigStereoBypassDark", &ReverbEngine::processBigStereoBypassDark },
    { "processMediumStereoSingleDark", &ReverbEngine::processMediumStereoSingleDark },
    { "processMediumStereoDualDark", &ReverbEngine::processMediumStereoDualDark },
    { "processMediumStereoBypassDark", &ReverbEngine::processMediumStereoBypassDark },
    { "processSmallStereoSingleDark", &ReverbEngine::processSmallStereoSingleDark },
    { "processSmallStereoDualDark", &ReverbEngine::processSmallStereoDualDark },
    { "processSmallStereoBypassDark", &ReverbEngine::processSmallStereoBypassDark },
};

constexpr bool startsWith (const char*& text, const char* prefix) noexcept
{
    const char* cursor = text;
    for (; *prefix != 0; ++prefix, ++cursor)
        if (*cursor != *prefix)
            return false;
    text = cursor;
    return true;
}

constexpr bool isNameOfIndex (const char* name, int index) noexcept
{
    constexpr const char* reverbNames[] = { "Mono", "BigStereo", "MediumStereo", "SmallStereo" };
    constexpr const char* shiftNames[] = { "Single", "Dual", "Bypass" };
    constexpr const char* colorNames[] = { "Bright", "Dark" };
    return startsWith (name, "process") && startsWith (name, reverbNames[(index % 12) / 3])
           && startsWith (name, shiftNames[index % 3]) && startsWith (name, colorNames[index / 12]) && *name == 0;
}

constexpr bool everyRoutineAtItsIndex() noexcept
{
    for (int index = 0; index < numRoutines; ++index)
        if (! isNameOfIndex (namedRoutines[index].name, index))
            return false;
    return true;
}
static_assert (everyRoutineAtItsIndex(), "routine table out of order");

constexpr std::array<ReverbEngine::ProcessRoutine, numRoutines> makeRoutineTable() noexcept
{
    std::array<ReverbEngine::ProcessRoutine, numRoutines> table {};
    for (int index = 0; index < numRoutines; ++index)
        table[(size_t) index] = namedRoutines[index].routine;
    return table;
}
} // namespace

const std::array<ReverbEngine::ProcessRoutine, numRoutines> ReverbEngine::routineTable = makeRoutineTable();

} // namespace corvane
