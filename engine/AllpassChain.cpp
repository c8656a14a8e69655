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
    std::array<ModulatedDelay, sizeof...(index)> makeLines (int capacity, std::index_sequence<index...>)
    {
        return { { ((void) index, ModulatedDelay (capacity))... } };
    }

    constexpr int inactiveStageLength = 2;

    // Every tap of a stage must lie in an earlier block and none may wrap: A is at least 16
    // samples old and B at most the line's length.
    DelayTaps stageTaps (const ModulatedDelay& stage, float delay) noexcept
    {
        return locateTaps (stage, delay, 2.0f * blockSize, static_cast<float> (stage.length + blockSize - 1), -blockSize);
    }

    constexpr int vectorsPerBlock = blockSize / 4;

    // The gain terms of Schroeder allpasses in series around their interpolated taps (row j of
    // delayed for stage j), and the writes of the block into the stages. The block passes from stage
    // to stage in registers; it is read whole before anything is written, so in may be out.
    void finishStages (ModulatedDelay* stages, int count, const float* delayed, const float* in, float* out, float gain) noexcept
    {
        // Rows of interpolated taps are 16-byte aligned, which lets their loads fold into the adds.
        delayed = static_cast<const float*> (__builtin_assume_aligned (delayed, 16));
        Float4 signal[vectorsPerBlock];
        for (int q = 0; q < vectorsPerBlock; ++q)
            signal[q] = loadFloat4 (in + 4 * q);

        const float negativeGain = -gain;
        for (int j = 0; j < count; ++j)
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
        }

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
        lfos[static_cast<std::size_t> (j)].restart();
}

void AllpassChain::prepare (Interpolation interpolation, CoinFlipGenerator& generator, InterpolatorBank& bank) noexcept
{
    const float c = smoothingCoefficient;
    const float length = smoothedDelay.value = glide (smoothedDelay.value, delaySamples, c);
    blockGain = smoothedGain.value = glide (smoothedGain.value, gain, c);
    const float depth = smoothedDepth.value = glide (smoothedDepth.value, modDepthSamples, c);

    DelayTaps taps[maxStages];
    for (int j = 0; j < numStages; ++j)
    {
        const auto jj = static_cast<std::size_t> (j);
        const float modulation = lfos[jj].step (generator) * depth;
        taps[j] = stageTaps (stages[jj], relativeDelays[jj] * length + modulation);
    }
    firstLane = bank.addStages (stages.data(), taps, numStages, interpolation);
}

void AllpassChain::finish (const float* in, float* out, const InterpolatorBank& bank) noexcept
{
    // A chain's lanes are consecutive rows of the bank.
    finishStages (stages.data(), numStages, bank.delayed (firstLane), in, out, blockGain);
    for (int j = 0; j < numStages; ++j)
        stages[static_cast<std::size_t> (j)].advance();
}

void AllpassChain::process (const float* in, float* out, Interpolation interpolation, CoinFlipGenerator& generator) noexcept
{
    InterpolatorBank bank;
    prepare (interpolation, generator, bank);
    bank.run();
    finish (in, out, bank);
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
        lfos[static_cast<std::size_t> (j)].setRate (blockRate, std::pow (rateSpread, static_cast<float> (j)), modRate);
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
    finishStages (&stage, 1, delayed, in, out, gain);
}

void processAllpassStageAllpassInterp (ModulatedDelay& stage, const float* in, float* out, float delay, float gain) noexcept
{
    alignas (16) float delayed[blockSize];
    interpolateAllpass (stage, stageTaps (stage, delay), delayed);
    finishStages (&stage, 1, delayed, in, out, gain);
}
} // namespace corvane
