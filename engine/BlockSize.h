#pragma once

namespace corvane
{
// Every block operation of the engine works on this many samples.
constexpr int blockSize = 16;

// Lines reserve what this rate needs when their owner is set up, so that a later rate change,
// which may arrive on the audio thread, never has to allocate.
constexpr float maxSampleRate = 192000.0f;
} // namespace corvane
