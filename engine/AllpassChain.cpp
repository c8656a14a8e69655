#include "engine/AllpassChain.h"

#include "engine/BlockKernels.h"
#include "engine/BlockSize.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane
{
namespace
{
    template <std::size_t... index>
    std::array<ModulatedDelay, sizeof...(index)> makeLines (int length, std::index_sequence<index...>)
    {
        return { { ((void) index, ModulatedDelay (length))... } };
    }

    constexpr int inactiveStageLength = 2;

    // Every tap of a stage must lie in an earlier block and none may wrap: A is at least 16
    // samples old and B at most the line's length. The taps are counted from the block before.
    constexpr float lowestStageDelay = 2.0f * blockSize;
    constexpr int stageTapOffset = -blockSize;

    float highestStageDelay (const ModulatedDelay& stage) noexcept
    {
        return static_cast<float> (stage.length + blockSize - 1);
    }

    DelayTaps stageTaps (const ModulatedDelay& stage, float delay) noexcept
    {
        return locateTaps (stage, delay, lowestStageDelay, highestStageDelay (stage), stageTapOffset);
    }

    // What the lanes past a chain's last stage read.
    constexpr float silence[blockSize + 1] {};

    // The 17 taps from index oldest - 16 to oldest, newest first: in the line itself, or unrolled
    // when they wrap round its end. That is rare: a line's write index passes its start once every
    // length / 16 blocks.
    const float* tapWindow (const ModulatedDelay& line, int oldest, float* unrolled) noexcept
    {
        if (oldest >= blockSize)
            return line.buffer + oldest - blockSize;
        for (int i = 0; i <= blockSize; ++i)
            unrolled[i] = line.buffer[(oldest - blockSize + i) & line.mask];
        return unrolled;
    }

    // stageTaps for four stages side by side.
    FourDelayTaps locateFourStageTaps (const ModulatedDelay* four, Float4 delay) noexcept
    {
        const Float4 highest { highestStageDelay (four[0]), highestStageDelay (four[1]), highestStageDelay (four[2]),
                               highestStageDelay (four[3]) };
        const Int4 writeIndex { four[0].writeIndex, four[1].writeIndex, four[2].writeIndex, four[3].writeIndex };
        const Float4 limited = limitDelays (delay, broadcast (lowestStageDelay), highest);
        const Int4 whole = __builtin_convertvector (limited, Int4);
        return { writeIndex + whole + stageTapOffset, limited - __builtin_convertvector (whole, Float4) };
    }

    constexpr int vectorsPerBlock = blockSize / 4;

    // The gain terms of Schroeder allpasses in series around their interpolated taps (row j of
    // delayed for stage j), and the writes of the block into the stages; with advanceStages each
    // stage's write index then moves on to the next block. The block passes from stage to stage in
    // registers; it is read whole before anything is written, so in may be out.
    template <bool advanceStages>
    void finishStages (ModulatedDelay* stages, int count, const float* delayed, const float* in, float* out, float gain) noexcept
    {
        // Rows of interpolated taps are 16-byte aligned, which lets their loads fold into the adds.
        delayed = static_cast<const float*> (__builtin_assume_aligned (delayed, 16));
        Float4 signal[vectorsPerBlock];
        for (int q = 0; q < vectorsPerBlock; ++q)
            signal[q] = loadFloat4 (in + 4 * q);

        const float negativeGain = -gain;
        const auto passStage = [&] (int j)
        {
            float written[blockSize];
            for (int q = 0; q < vectorsPerBlock; ++q)
            {
                const Float4 x = signal[q];
                const Float4 y = x * negativeGain + loadFloat4 (delayed + j * blockSize + 4 * q);
                storeFloat4 (y * gain + x, written + 4 * q);
                signal[q] = y;
            }
            storeBlock (stages[j], written);
            if constexpr (advanceStages)
                stages[j].advance();
        };
        // Two stages per turn of the loop, which keeps the block in the same registers from turn to turn.
        int j = 0;
        for (; j + 2 <= count; j += 2)
        {
            passStage (j);
            passStage (j + 1);
        }
        if (j < count)
            passStage (j);

        for (int q = 0; q < vectorsPerBlock; ++q)
            storeFloat4 (signal[q], out + 4 * q);
    }
} // namespace

AllpassChain::AllpassChain() : stages (makeLines (inactiveStageLength, std::make_index_sequence<maxStages>()))
{
    delaySamples = static_cast<float> (maxDelaySamples) * size;
    smoothedDelay.value = delaySamples;
    deriveRelativeDelaysFromSpacing();
    setMaxDelaySamples (maxDelaySamples);
    deriveModulation();
    deriveSmoothingCoefficient();
}

void AllpassChain::setSampleRate (float rate)
{
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    deriveModulation();
    modDepthSamples = modDepthMs * rate * 0.001f;
    deriveSmoothingCoefficient();
    clearActiveStages();
    resetDelayLength();
}

void AllpassChain::setBlockSize (float n)
{
    if (n == blockSize)
        return;
    blockSize = n;
    deriveModulation();
    deriveSmoothingCoefficient();
}

void AllpassChain::setNumStages (int n)
{
    n = std::clamp (n, 1, maxStages);
    if (n == numStages)
        return;
    numStages = n;
    clear();
    setMaxDelaySamples (maxDelaySamples);
    deriveModulation();
    deriveRelativeDelaysFromSpacing();
}

void AllpassChain::setStageDelaysMs (const float* tableMs)
{
    float longest = 0.0f;
    for (int j = 0; j < numStages; ++j)
    {
        relativeDelays[static_cast<std::size_t> (j)] = tableMs[j] * sampleRate / 1000.0f;
        longest = std::max (longest, relativeDelays[static_cast<std::size_t> (j)]);
    }
    for (int j = 0; j < numStages; ++j)
        relativeDelays[static_cast<std::size_t> (j)] /= longest;
    setMaxDelaySamples (static_cast<int> (longest));
}

void AllpassChain::setMaxDelaySamples (int n)
{
    maxDelaySamples = n;
    const int activeLength = activeStageLength (n, sampleRate);
    for (int j = 0; j < maxStages; ++j)
        stages[static_cast<std::size_t> (j)].resize (j < numStages ? activeLength : inactiveStageLength);
    delaySamples = static_cast<float> (n) * size;
}

void AllpassChain::setModRate (float rate)
{
    modRate = rate;
    deriveModulation();
}

void AllpassChain::setRateSpread (float spread)
{
    rateSpread = spread;
    deriveModulation();
}

void AllpassChain::setModDepthMs (float ms)
{
    modDepthMs = ms;
    modDepthSamples = sampleRate * ms * 0.001f;
}

void AllpassChain::setSize (float s)
{
    size = s;
    delaySamples = static_cast<float> (maxDelaySamples) * s;
}

void AllpassChain::setSizeImmediately (float s)
{
    setSize (s);
    smoothedDelay.value = delaySamples;
}

void AllpassChain::setGain (float g)
{
    gain = g;
}

void AllpassChain::setSmoothingMs (float ms)
{
    smoothingMs = ms;
    deriveSmoothingCoefficient();
}

void AllpassChain::clear() noexcept
{
    clearActiveStages();
    resetDelayLength();
}

void AllpassChain::restartModulation() noexcept
{
    for (int j = 0; j < numStages; ++j)
        lfos[static_cast<std::size_t> (j / 4)].restart (j % 4);
}

// The interpolators of stages 4 * group to 4 * group + 3 for this block; lanes past the last stage
// read silence.
inline void AllpassChain::setUpInterpolators (int group, const FourDelayTaps& taps) noexcept
{
    FourInterpolators& four = interpolators[static_cast<std::size_t> (group)];
    const int first = 4 * group;
    const ModulatedDelay* const line = stages.data() + first;
    const Int4 entry = __builtin_convertvector (taps.fraction * 256.0f, Int4);
    const auto coefficientOf = [&entry] (int l)
    { return ModulatedDelay::interpolationCoefficients[static_cast<std::size_t> (entry[l])]; };
    four.coefficients = Float4 { coefficientOf (0), coefficientOf (1), coefficientOf (2), coefficientOf (3) };
    four.states = interpolatorStates + first;
    storeFloat4 (Float4 { line[0].interpolationState, line[1].interpolationState, line[2].interpolationState,
                          line[3].interpolationState },
                 four.states);
    four.rows = delayedRows + first;

    const Int4 oldest = (taps.index + 1) & Int4 { line[0].mask, line[1].mask, line[2].mask, line[3].mask };
    const int active = numStages - first;
    // Mostly four stages whose windows all lie within their lines.
    if (active >= 4 && ! anyLane (oldest < corvane::blockSize))
    {
        for (int l = 0; l < 4; ++l)
            four.windows[l] = line[l].buffer + oldest[l] - corvane::blockSize;
        return;
    }
    for (int l = 0; l < 4; ++l)
        four.windows[l] = l < active ? tapWindow (line[l], oldest[l], unrolledWindows[first + l]) : silence;
}

void AllpassChain::prepare (Interpolation interpolation, CoinFlipGenerator& generator, InterpolatorBank& bank) noexcept
{
    const float c = smoothingCoefficient;
    const float length = smoothedDelay.value = glide (smoothedDelay.value, delaySamples, c);
    blockGain = smoothedGain.value = glide (smoothedGain.value, gain, c);
    const float depth = smoothedDepth.value = glide (smoothedDepth.value, modDepthSamples, c);

    // Four stages at a time, from their modulators to their taps.
    blockInterpolation = interpolation;
    const int numGroups = (numStages + 3) / 4;
    for (int group = 0; group < numGroups; ++group)
    {
        const int j = 4 * group;
        const Float4 modulation = lfos[static_cast<std::size_t> (group)].step (generator, numStages - j) * depth;
        const Float4 delay = loadFloat4 (relativeDelays.data() + j) * length + modulation;
        const FourDelayTaps taps = locateFourStageTaps (stages.data() + j, delay);
        if (interpolation == Interpolation::allpass)
            setUpInterpolators (group, taps);
        else
            for (int l = 0; l < std::min (4, numStages - j); ++l)
                interpolateLinear (stages[static_cast<std::size_t> (j + l)], { taps.index[l], taps.fraction[l] },
                                   delayedRows[j + l]);
    }
    if (interpolation == Interpolation::allpass)
        bank.add (interpolators.data(), numGroups);
}

void AllpassChain::finish (const float* in, float* out) noexcept
{
    finishStages<true> (stages.data(), numStages, delayedRows[0], in, out, blockGain);
    // Each interpolator's memory goes back to its stage, where an allpass read resumes it.
    if (blockInterpolation == Interpolation::allpass)
        for (int j = 0; j < numStages; ++j)
            stages[static_cast<std::size_t> (j)].interpolationState = interpolatorStates[j];
}

void AllpassChain::process (const float* in, float* out, Interpolation interpolation, CoinFlipGenerator& generator) noexcept
{
    InterpolatorBank bank;
    prepare (interpolation, generator, bank);
    bank.run();
    finish (in, out);
}

void AllpassChain::deriveRelativeDelaysFromSpacing() noexcept
{
    relativeDelays[0] = 1.0f;
    for (int j = 1; j < numStages; ++j)
        relativeDelays[static_cast<std::size_t> (j)] = relativeDelays[static_cast<std::size_t> (j - 1)] * stageSpacing;
    const float normalise = 1.0f / relativeDelays[static_cast<std::size_t> (numStages - 1)];
    for (int j = 0; j < numStages; ++j)
        relativeDelays[static_cast<std::size_t> (j)] *= normalise;
}

void AllpassChain::deriveModulation() noexcept
{
    const float blockRate = sampleRate / blockSize;
    for (int j = 0; j < numStages; ++j)
    {
        const float rateFactor = std::pow (rateSpread, static_cast<float> (j));
        lfos[static_cast<std::size_t> (j / 4)].setRate (j % 4, blockRate, rateFactor, modRate);
    }
}

void AllpassChain::deriveSmoothingCoefficient() noexcept
{
    smoothingCoefficient = corvane::smoothingCoefficient (smoothingMs, sampleRate / blockSize);
}

void AllpassChain::resetDelayLength() noexcept
{
    delaySamples = static_cast<float> (maxDelaySamples) * size;
    smoothedDelay.value = delaySamples;
}

void AllpassChain::clearActiveStages() noexcept
{
    for (int j = 0; j < numStages; ++j)
        stages[static_cast<std::size_t> (j)].clear();
}

int AllpassChain::activeStageLength (int longestDelay, float rate) const noexcept
{
    const auto depth = static_cast<int> (std::ceil (maxModDepthMs * rate * 0.001f));
    return longestDelay + depth + corvane::blockSize;
}

void processAllpassStageLinear (ModulatedDelay& stage, const float* in, float* out, float delay, float gain) noexcept
{
    alignas (16) float delayed[blockSize];
    interpolateLinear (stage, stageTaps (stage, delay), delayed);
    finishStages<false> (&stage, 1, delayed, in, out, gain);
}

void processAllpassStageAllpassInterp (ModulatedDelay& stage, const float* in, float* out, float delay, float gain) noexcept
{
    alignas (16) float delayed[blockSize];
    interpolateAllpass (stage, stageTaps (stage, delay), delayed);
    finishStages<false> (&stage, 1, delayed, in, out, gain);
}
} // namespace corvane
