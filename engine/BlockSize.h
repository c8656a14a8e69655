#pragma once

namespace corvane
{
// Every block operation of the engine works on this many samples.
constexpr int blockSize = 16;

// The highest sample rate the engine takes: its lines are sized for the current rate, so this caps
// their memory, and it keeps every rate-derived length within an int.
constexpr float maxSampleRate = 192000.0f;
} // namespace corvane
