// Prints one hash of the output of every process routine, rendered through the engine at several sample rates:
// seeded noise, a stretch of silence and parameter changes along the way, host blocks of uneven sizes, and long
// enough to pass the chains' first coin flips. Two builds that print the same list produce the same output bit
// for bit; scripts/compare-routine-hashes.sh builds a revision and the work tree and compares their lists.
//
// Every render sets its routine and parameters first and seeds the coin flips last, so what it hashes depends
// only on the seed and the calls: so it can be compared with revisions that seeded from the clock, or that
// restored less on a reset.

#include "engine/ReverbEngine.h"
#include "tests/support/Routines.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using corvane::Parameter;

    constexpr int sampleRates[] = { 44100, 48000, 96000, 192000 };
    // The first coin flip comes after 20869 blocks, 7.6 s at 44.1 kHz.
    constexpr double renderSeconds = 9.0;
    constexpr std::uint32_t coinFlipSeed = 0x5eed1234u;
    constexpr int hostBlockSizes[] = { 512, 1, 37, 160, 16, 1000, 7 };

    struct ParameterChange
    {
        double atSeconds;
        int index;
        float normalized;
    };

    // The values each render starts from, then changes that make the lengths, gains, depths and modulators glide
    // and turn while the tail rings.
    constexpr ParameterChange startValues[] = {
        { 0.0, Parameter::wetDry, 0.6f },    { 0.0, Parameter::shift, 0.9f },    { 0.0, Parameter::feedback, 0.7f },
        { 0.0, Parameter::diffusion, 0.8f }, { 0.0, Parameter::size, 0.6f },     { 0.0, Parameter::lowCut, 0.02f },
        { 0.0, Parameter::highCut, 0.6f },   { 0.0, Parameter::modRate, 0.15f }, { 0.0, Parameter::modDepth, 0.5f },
    };
    constexpr ParameterChange changes[] = {
        { 1.0, Parameter::size, 0.85f },    { 2.0, Parameter::modDepth, 1.0f }, { 2.0, Parameter::diffusion, 0.6f },
        { 3.5, Parameter::modRate, 0.6f },  { 3.5, Parameter::shift, 0.2f },    { 5.0, Parameter::feedback, 0.95f },
        { 5.0, Parameter::lowCut, 0.1f },   { 5.0, Parameter::highCut, 0.2f },  { 6.0, Parameter::size, 0.3f },
        { 7.0, Parameter::modRate, 0.05f }, { 7.5, Parameter::wetDry, 0.9f },   { 8.0, Parameter::modDepth, 0.0f },
    };

    // Noise for the first 3 s and from 5 s to 6 s, silence in between and after.
    float inputSample (std::uint32_t& state, double seconds) noexcept
    {
        state = state * 1664525u + 1013904223u;
        const bool sounding = seconds < 3.0 || (seconds >= 5.0 && seconds < 6.0);
        return sounding ? 0.5f * ((float) (state >> 8) / 8388608.0f - 1.0f) : 0.0f;
    }

    struct Hash
    {
        std::uint64_t value = 14695981039346656037ull;

        void add (const float* samples, int count) noexcept
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (samples);
            for (size_t i = 0; i < sizeof (float) * (size_t) count; ++i)
                value = (value ^ bytes[i]) * 1099511628211ull;
        }
    };

    // Renders the routines in turn, switching to the next every switchSeconds; one routine alone when there is
    // one. Only the shift and color modes change mid-render: a reverb-mode change clears the engine.
    std::uint64_t render (int sampleRate, const std::vector<routines::Routine>& sequence, double switchSeconds)
    {
        corvane::ReverbEngine engine;
        engine.setSampleRate (sampleRate);
        sequence.front().select (engine);
        for (const auto& change : startValues)
            engine.setParameter (change.index, change.normalized);
        engine.setCoinFlipSeed (coinFlipSeed);

        const int total = (int) (renderSeconds * sampleRate);
        std::vector<float> left (1000), right (1000);
        std::uint32_t leftNoise = 1, rightNoise = 2;
        size_t nextChange = 0, nextRoutine = 1, nextBlockSize = 0;
        Hash hash;
        for (int done = 0; done < total;)
        {
            const double seconds = (double) done / sampleRate;
            for (; nextChange < std::size (changes) && changes[nextChange].atSeconds <= seconds; ++nextChange)
                engine.setParameter (changes[nextChange].index, changes[nextChange].normalized);
            if (nextRoutine < sequence.size() && seconds >= switchSeconds * (double) nextRoutine)
                sequence[nextRoutine++].select (engine);

            const int count = std::min (hostBlockSizes[nextBlockSize++ % std::size (hostBlockSizes)], total - done);
            for (int i = 0; i < count; ++i)
            {
                const double t = (double) (done + i) / sampleRate;
                left[(size_t) i] = inputSample (leftNoise, t);
                right[(size_t) i] = inputSample (rightNoise, t);
            }
            engine.process (left.data(), right.data(), left.data(), right.data(), count);
            hash.add (left.data(), count);
            hash.add (right.data(), count);
            done += count;
        }
        return hash.value;
    }

    struct Render
    {
        std::string name;
        std::vector<routines::Routine> sequence;
        double switchSeconds;
    };

    std::vector<Render> renders()
    {
        std::vector<Render> list;
        for (const auto& routine : routines::allModeCombinations())
            list.push_back ({ routine.name(), { routine }, renderSeconds });

        // Per reverb mode, every shift and color mode in turn: the state each routine leaves for the next.
        for (int reverb = 0; reverb < routines::numReverbModes; ++reverb)
        {
            Render walk { "", {}, 0.4 };
            for (const auto& routine : routines::allModeCombinations())
                if (routine.reverbMode == reverb)
                    walk.sequence.push_back (routine);
            walk.name = walk.sequence.front().name() + "+switching";
            list.push_back (walk);
        }
        return list;
    }
} // namespace

int main()
{
    struct Job
    {
        std::string label;
        int sampleRate;
        Render render;
        std::uint64_t hash = 0;
    };
    std::vector<Job> jobs;
    for (int rate : sampleRates)
        for (const auto& r : renders())
            jobs.push_back ({ std::to_string (rate) + " " + r.name, rate, r });

    // A few renders at a time: the machine is shared.
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        for (size_t j; (j = next++) < jobs.size();)
            jobs[j].hash = render (jobs[j].sampleRate, jobs[j].render.sequence, jobs[j].render.switchSeconds);
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 6; ++i)
        workers.emplace_back (work);
    for (auto& worker : workers)
        worker.join();

    for (const auto& job : jobs)
        std::printf ("%s %016" PRIx64 "\n", job.label.c_str(), job.hash);
    return 0;
}
