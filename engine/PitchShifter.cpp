#include "engine/PitchShifter.h"

#include "engine/BlockKernels.h"
#include "engine/BlockSize.h"
#include "engine/CoinFlipGenerator.h"
#include "engine/Float4.h"
#include "engine/PolynomialCosine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane
{
namespace
{
    // 0.05776 is slightly below ln 2 / 12, so twelve semitones are a ratio just under 2; the
    // shifter's intervals have always been tuned that way.
    constexpr float semitoneExponent = 0.05776f;
    constexpr float pi = 3.1415927f;
    constexpr float twoToMinus31 = 1.0f / 2147483648.0f;

    bool withinWindow (float phase) noexcept
    {
        return phase >= 0.0f && phase <= 1.0f;
    }

    void holdWithinWindow (float (&phases)[2][blockSize]) noexcept
    {
        for (auto& grainPhases : phases)
            for (float& phase : grainPhases)
                phase = withinWindow (phase) ? phase : (phase > 1.0f ? 1.0f : 0.0f);
    }

    typedef float Float2 __attribute__ ((vector_size (8)));

    // Tap A of a read and tap B, one sample older, which lies at the next index unless A is the last.
    Float2 tapPair (const float* buffer, unsigned index, unsigned mask) noexcept
    {
        if (index == mask)
            return Float2 { buffer[mask], buffer[0] };
        Float2 pair;
        std::memcpy (&pair, buffer + index, sizeof pair);
        return pair;
    }

    Float4 join (Float2 low, Float2 high) noexcept
    {
        return __builtin_shufflevector (low, high, 0, 1, 2, 3);
    }

    // The tap pairs of two reads, neither of them at the last index, loaded into the halves of one
    // vector.
    Float4 loadTapPairs (const float* first, const float* second) noexcept
    {
#if defined(__SSE2__)
        const __m128 low = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (first)));
        return (Float4) _mm_loadh_pi (low, reinterpret_cast<const __m64*> (second));
#else
        Float2 low, high;
        std::memcpy (&low, first, sizeof low);
        std::memcpy (&high, second, sizeof high);
        return join (low, high);
#endif
    }

    // A 163.1 ms window at 192 kHz, with its base delay and jitter, fits in this many samples.
    constexpr int longestLine = 32768;
} // namespace

PitchShifter::PitchShifter() : line (8192)
{
    grains[1].phase = 0.5f;
    deriveSmoothingCoefficient();
    derivePhaseIncrement();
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

void PitchShifter::restartJitter() noexcept
{
    randomState = jitterSeed;
    for (auto& grain : grains)
        grain.jitter = 0.0f;
}

// One grain's output for the four samples from block sample q on. Inline: as calls, each of the
// two reads per four samples would set up its constants anew.
inline Float4 PitchShifter::readGrain (const float* phases, const float* jitters, int q, float window, float baseDelay, float longest) const noexcept
{
    const Float4 phase = loadFloat4 (phases + q);
    const Float4 gain = polynomialCosine ((phase - 0.5f) * pi);
    const Float4 read = (baseDelay + window) + loadFloat4 (jitters + q) - phase * window;
    const Float4 delay = limitDelays (read, broadcast (0.0f), broadcast (longest));
    const Int4 whole = __builtin_convertvector (delay, Int4);
    const Float4 fraction = delay - __builtin_convertvector (whole, Float4);
    // Block sample k is stored at writeIndex - k.
    const Int4 newer = (whole + (line.writeIndex - q) - Int4 { 0, 1, 2, 3 }) & line.mask;
    Float4 pairs01, pairs23;
    if (! anyLane (newer == line.mask))
    {
        pairs01 = loadTapPairs (line.buffer + newer[0], line.buffer + newer[1]);
        pairs23 = loadTapPairs (line.buffer + newer[2], line.buffer + newer[3]);
    }
    else
    {
        const auto mask = static_cast<unsigned> (line.mask);
        pairs01 = join (tapPair (line.buffer, static_cast<unsigned> (newer[0]), mask),
                        tapPair (line.buffer, static_cast<unsigned> (newer[1]), mask));
        pairs23 = join (tapPair (line.buffer, static_cast<unsigned> (newer[2]), mask),
                        tapPair (line.buffer, static_cast<unsigned> (newer[3]), mask));
    }
    const Float4 tapA = __builtin_shufflevector (pairs01, pairs23, 0, 2, 4, 6);
    const Float4 tapB = __builtin_shufflevector (pairs01, pairs23, 1, 3, 5, 7);
    return gain * ((1.0f - fraction) * tapA + fraction * tapB);
}

void PitchShifter::process (const float* in, float* out) noexcept
{
    // The input goes into the line before out is written, so in may be out.
    writeDelayBlock (line, in);
    const float c = smoothingCoefficient;
    smoothedWindow.value = glide (smoothedWindow.value, windowSamples, c);
    smoothedBaseDelay.value = glide (smoothedBaseDelay.value, baseDelaySamples, c);

    alignas (16) float phases[2][corvane::blockSize], jitters[2][corvane::blockSize];
    std::uint32_t restarts[2] = {};
    // Phases that start within 0 .. 1 stay there while a step is shorter than the window. Else (a
    // window of a few samples, or a shift that is not a number) they are held to it for the reads,
    // which keeps the fades within the cosine's range.
    const bool staysInWindow = withinWindow (grains[0].phase) && withinWindow (grains[1].phase) && std::abs (phaseIncrement) < 1.0f;
    stepPhases (phases, restarts);
    if (! staysInWindow)
        holdWithinWindow (phases);
    for (int g = 0; g < 2; ++g)
        drawJitters (grains[g], restarts[g], jitters[g]);

    // Below about 26 kHz the jitter outweighs the base delay, and while the window glides up
    // after set-up the delay is short anyway; reads never reach ahead of the sample they serve,
    // nor past the oldest one the line still holds.
    const float longest = line.longestReadDelay();
    const float window = smoothedWindow.value, baseDelay = smoothedBaseDelay.value;
    for (int q = 0; q < corvane::blockSize; q += 4)
        storeFloat4 (readGrain (phases[0], jitters[0], q, window, baseDelay, longest)
                         + readGrain (phases[1], jitters[1], q, window, baseDelay, longest),
                     out + q);
    line.advance();
}

// The phases step and wrap sample by sample, the two grains side by side so that their chains of
// additions overlap. A restart only sets its sample's bit here: the jitters are drawn afterwards,
// grain by grain, in the order the random sequence has always been used.
void PitchShifter::stepPhases (float (&phases)[2][corvane::blockSize], std::uint32_t (&restarts)[2]) noexcept
{
    if (stepPhasesWithinWindow (phases))
        return;

    float phase[2] = { grains[0].phase, grains[1].phase };
    const float increment = phaseIncrement;
    for (int j = 0; j < corvane::blockSize; ++j)
    {
        for (int g = 0; g < 2; ++g)
        {
            phase[g] += increment;
            if (phase[g] >= 1.0f)
            {
                phase[g] -= 1.0f;
                restarts[g] |= 1u << j;
            }
            if (phase[g] < 0.0f)
            {
                phase[g] += 1.0f;
                restarts[g] |= 1u << j;
            }
            phases[g][j] = phase[g];
        }
    }
    grains[0].phase = phase[0];
    grains[1].phase = phase[1];
}

// Most blocks restart no grain: a grain that starts and ends the block within 0 .. 1 has not
// wrapped, since its phase moves one way. Its phases are then the plain running sums, which are
// worked out first without the tests; a block that fails is stepped again with them.
bool PitchShifter::stepPhasesWithinWindow (float (&phases)[2][corvane::blockSize]) noexcept
{
    // Grain by grain: the two chains of additions are short enough for the processor to overlap them.
    const float increment = phaseIncrement;
    float phase[2];
    for (int g = 0; g < 2; ++g)
    {
        float p = grains[g].phase;
        for (int j = 0; j < corvane::blockSize; ++j)
            phases[g][j] = p = p + increment;
        phase[g] = p;
    }
    // A phase that reaches 1 wraps.
    const auto belowOne = [] (float p) { return p >= 0.0f && p < 1.0f; };
    if (! (belowOne (grains[0].phase) && belowOne (grains[1].phase) && belowOne (phase[0]) && belowOne (phase[1])))
        return false;
    grains[0].phase = phase[0];
    grains[1].phase = phase[1];
    return true;
}

// Each sample's jitter: a restart draws the one that holds from its sample on.
void PitchShifter::drawJitters (Grain& grain, std::uint32_t restarts, float* jitters) noexcept
{
    std::fill (jitters, jitters + corvane::blockSize, grain.jitter);
    for (; restarts != 0; restarts &= restarts - 1)
    {
        grain.jitter = drawJitter();
        std::fill (jitters + __builtin_ctz (restarts), jitters + corvane::blockSize, grain.jitter);
    }
}

float PitchShifter::drawJitter() noexcept
{
    randomState = CoinFlipGenerator::step (randomState);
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

void PitchShifter::fitLineToLongestRead()
{
    // The engine sizes the line for the common rates; higher rates and longer windows need more. A
    // lower rate keeps the longer line: after a rate change the window glides down from the old
    // rate's length, and its reads must not meet the line's end meanwhile.
    const float longestRead = baseDelaySamples + windowSamples + std::abs (jitterAmplitude) + 2.0f;
    if (longestRead > line.longestReadDelay())
        line.resize (std::min (static_cast<int> (longestRead) + corvane::blockSize, longestLine));
}
} // namespace corvane
