#pragma once

#include <ctime>

// Moves the wall clock of the whole test program on, while it lives: time(), gettimeofday() and the real-time
// clocks of clock_gettime() (which std::chrono::system_clock reads) all answer the shifted time. The monotonic
// clocks, which timers and test durations use, stay as they are.
class ScopedWallClockShift
{
public:
    explicit ScopedWallClockShift (std::time_t seconds) noexcept;
    ~ScopedWallClockShift();
    ScopedWallClockShift (const ScopedWallClockShift&) = delete;
    ScopedWallClockShift& operator= (const ScopedWallClockShift&) = delete;

private:
    std::time_t seconds;
};
