#include "tests/renders/ShiftedWallClock.h"

#include <atomic>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
    std::atomic<std::time_t> shiftSeconds { 0 };

    bool isWallClock (clockid_t clock) noexcept
    {
        return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE || clock == CLOCK_TAI;
    }
} // namespace

ScopedWallClockShift::ScopedWallClockShift (std::time_t s) noexcept : seconds (s) { shiftSeconds += seconds; }
ScopedWallClockShift::~ScopedWallClockShift() { shiftSeconds -= seconds; }

// An executable's own definitions take precedence over the C library's, for the shared libraries it loads too. The
// real clock is read through the system call, so nothing here depends on the functions it replaces.
extern "C" int clock_gettime (clockid_t clock, timespec* now) noexcept
{
    const auto result = static_cast<int> (syscall (SYS_clock_gettime, clock, now));
    if (result == 0 && isWallClock (clock))
        now->tv_sec += shiftSeconds.load();
    return result;
}

extern "C" int gettimeofday (timeval* now, void*) noexcept
{
    timespec t {};
    const auto result = clock_gettime (CLOCK_REALTIME, &t);
    now->tv_sec = t.tv_sec;
    now->tv_usec = t.tv_nsec / 1000;
    return result;
}

extern "C" std::time_t time (std::time_t* out) noexcept
{
    timespec t {};
    clock_gettime (CLOCK_REALTIME, &t);
    if (out != nullptr)
        *out = t.tv_sec;
    return t.tv_sec;
}
