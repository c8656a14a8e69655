#include "engine/PitchShifter.h"

#include "engine/BlockKernels.h"
#include "engine/BlockSize.h"
#include "engine/Float4.h"
#include "engine/PolynomialCosine.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
    // 0.05776 is slightly below ln 2 / 12, so twelve semitones are a ratio just under 2; the
    // shifter's intervals have always been tuned that way.
    constexpr float semitoneExponent = 0.05776f;
    constexpr float pi = 3.1415927f;
    constexpr float twoToMinus31 = 1.0f / 2147483648.0f;

    // limitDelay from 0 to highest for four delays at once.
    Float4 limitReadDelays (Float4 delay, float highest) noexcept
    {
        const Float4 top = broadcast (std::max (0.0f, highest));
        const Float4 limited = top < delay ? top : delay;
        // Below zero, or not finite (then delay - delay is not zero): the delay counts as zero.
        const Int4 usable = (delay >= 0.0f) & (delay - delay == 0.0f);
        return usable ? limited : broadcast (0.0f);
    }

    // A 163.1 ms window at 192 kHz, with its base delay and jitter, fits in this many samples.
    constexpr int lineCapacity = 32768;
} // namespace

PitchShifter::PitchShifter() : line (lineCapacity)
{
    grains[1].phase = 0.5f;
    smoothingCoefficient = corvane::smoothingCoefficient (smoothingMs, sampleRate / blockSize);
    derivePhaseIncrement();
    line.resize (8192);
}

void PitchShifter::setSampleRate (float rate)
{
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    deriveWindowSamples();
    derivePhaseIncrement();
    deriveBaseDelaySamples();
    deriveSmoothingCoefficient();
    fitLineToLongestRead();
}

void PitchShifter::setBlockSize (int n)
{
    if (static_cast<float> (n) == blockSize)
        return;
    blockSize = static_cast<float> (n);
    derivePhaseIncrement();
    deriveSmoothingCoefficient();
}

void PitchShifter::setShift (float semitones)
{
    shiftSemitones = semitones;
    derivePhaseIncrement();
    deriveBaseDelaySamples();
}

void PitchShifter::setReverse (float x)
{
    direction = x > 0.5f ? -1.0f : 1.0f;
    derivePhaseIncrement();
}

void PitchShifter::setWindowMs (float ms)
{
    windowMs = ms;
    deriveWindowSamples();
    derivePhaseIncrement();
    fitLineToLongestRead();
}

void PitchShifter::setJitterMs (float ms)
{
    jitterAmplitude = sampleRate * ms * 0.001f;
    fitLineToLongestRead();
}

void PitchShifter::setSmoothingMs (float ms)
{
    smoothingMs = ms;
    deriveSmoothingCoefficient();
}

void PitchShifter::clear() noexcept
{
    line.clear();
    grains[0].phase = 0.0f;
    grains[1].phase = 0.5f;
}

void PitchShifter::process (const float* in, float* out) noexcept
{
    // The input goes into the line before the output is cleared, so in may be out.
    writeDelayBlock (line, in);
    const float c = smoothingCoefficient;
    smoothedWindow.value = smoothedWindow.value + (windowSamples - smoothedWindow.value) * c;
    smoothedBaseDelay.value = smoothedBaseDelay.value + (baseDelaySamples - smoothedBaseDelay.value) * c;

    // Below about 26 kHz the jitter outweighs the base delay, and while the window glides up
    // after set-up the delay is short anyway; reads never reach ahead of the sample they serve,
    // nor past the oldest one the line still holds.
    const float longest = line.longestReadDelay();
    clearFloats (corvane::blockSize, out);
    for (auto& grain : grains)
        runGrain (grain, smoothedWindow.value, smoothedBaseDelay.value, longest, out);
    line.advance();
}

// The phase steps and wraps sample by sample, redrawing the jitter at each restart; everything after
// it runs four samples at a time.
void PitchShifter::advanceGrain (Grain& grain, float* phases, float* jitters) noexcept
{
    // Kept in registers: the stores below could otherwise alias the grain and the increment.
    float phase = grain.phase, jitter = grain.jitter;
    const float increment = phaseIncrement;
    for (int j = 0; j < corvane::blockSize; ++j)
    {
        phase += increment;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            jitter = drawJitter();
        }
        if (phase < 0.0f)
        {
            phase += 1.0f;
            jitter = drawJitter();
        }
        phases[j] = phase;
        jitters[j] = jitter;
    }
    grain.phase = phase;
    grain.jitter = jitter;
}

void PitchShifter::runGrain (Grain& grain, float window, float baseDelay, float longest, float* out) noexcept
{
    float phases[corvane::blockSize], jitters[corvane::blockSize];
    advanceGrain (grain, phases, jitters);

    const Int4 mask = Int4 {} + line.mask;
    for (int q = 0; q < corvane::blockSize; q += 4)
    {
        const Float4 phase = loadFloat4 (phases + q);
        const Float4 gain = polynomialCosine ((phase - 0.5f) * pi);
        const Float4 delay = limitReadDelays ((baseDelay + window) + loadFloat4 (jitters + q) - phase * window, longest);
        const Int4 whole = __builtin_convertvector (delay, Int4);
        const Float4 fraction = delay - __builtin_convertvector (whole, Float4);
        // Block sample k is stored at writeIndex - k.
        const Int4 newer = (whole + (line.writeIndex - q) - Int4 { 0, 1, 2, 3 }) & mask;
        const Int4 older = (newer + 1) & mask;
        const Float4 tapA { line.buffer[newer[0]], line.buffer[newer[1]], line.buffer[newer[2]], line.buffer[newer[3]] };
        const Float4 tapB { line.buffer[older[0]], line.buffer[older[1]], line.buffer[older[2]], line.buffer[older[3]] };
        storeFloat4 (loadFloat4 (out + q) + gain * ((1.0f - fraction) * tapA + fraction * tapB), out + q);
    }
}

float PitchShifter::drawJitter() noexcept
{
    randomState = randomState * 214013u + 2531011u;
    const auto signedState = static_cast<std::int32_t> (randomState);
    return static_cast<float> (signedState) * jitterAmplitude * twoToMinus31;
}

void PitchShifter::derivePhaseIncrement() noexcept
{
    phaseIncrement = (std::exp (semitoneExponent * shiftSemitones) * direction - 1.0f) / windowSamples;
}

void PitchShifter::deriveSmoothingCoefficient() noexcept
{
    smoothingCoefficient = corvane::smoothingCoefficient (smoothingMs, sampleRate / blockSize);
}

void PitchShifter::deriveWindowSamples() noexcept
{
    // At least one sample, so that the phase increment stays finite for any window time.
    windowSamples = std::max (1.0f, std::floor (windowMs * sampleRate * 0.001f));
}

void PitchShifter::deriveBaseDelaySamples() noexcept
{
    baseDelaySamples = baseDelayMs * sampleRate * 0.001f;
}

void PitchShifter::fitLineToLongestRead() noexcept
{
    // The engine sizes the line for the common rates; higher rates and longer windows need more.
    const float longestRead = baseDelaySamples + windowSamples + std::abs (jitterAmplitude) + 2.0f;
    if (longestRead > line.longestReadDelay())
        line.resize (static_cast<int> (std::min (longestRead, static_cast<float> (lineCapacity))) + corvane::blockSize);
}
} // namespace corvane
