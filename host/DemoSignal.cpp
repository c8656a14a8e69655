/*
 * Builds the demo input by adding four decaying tones into one mono buffer. Each tone runs from
 * its start to the end of the buffer, so earlier ones ring on beneath later ones.
 */
#include "host/DemoSignal.h"

#include <cmath>

namespace
{
    struct Pluck
    {
        double startSeconds;
        double frequency;
    };

    constexpr Pluck plucks[] = { { 0.0, 220.0 }, { 0.5, 277.18 }, { 1.0, 329.63 }, { 1.5, 440.0 } };
    constexpr double lengthSeconds = 2.0;
    constexpr double decaySeconds = 0.35;

    // A few harmonics with brighter ones dying sooner, like a plucked string.
    float pluckSample (double t, double frequency)
    {
        double sum = 0.0;
        for (int harmonic = 1; harmonic <= 6; ++harmonic)
        {
            const auto decay = std::exp (-t * harmonic / decaySeconds);
            sum += decay * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * harmonic * t) / harmonic;
        }
        // The 1/harmonic weights add up to 2.45, so a single pluck stays below 0.86 in magnitude.
        return (float) (0.35 * sum);
    }
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    const auto length = (int) std::lround (lengthSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (1, length);
    buffer.clear();

    auto* samples = buffer.getWritePointer (0);
    for (const auto& pluck : plucks)
    {
        // At 48000 Hz the second pluck starts at sample 24000 of 96000.
        const auto start = (int) std::lround (pluck.startSeconds * sampleRate);
        for (int i = start; i < length; ++i)
            samples[i] += pluckSample ((i - start) / sampleRate, pluck.frequency);
    }
    return buffer;
}
