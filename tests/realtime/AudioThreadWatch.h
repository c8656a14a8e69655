#pragma once

#include <array>

// Counts heap operations and lock acquisitions made by one thread while it is armed. The counting replaces the
// global operator new and delete and stands in for glibc's malloc family and for the pthread locking calls, so
// it sees what JUCE, the standard library and the plug-in do alike, in this executable and in any library it
// loads. Only the thread that arms it is counted.
namespace audiothread
{
    struct Counts
    {
        long allocations = 0, frees = 0, locks = 0;
        bool any() const noexcept { return allocations != 0 || frees != 0 || locks != 0; }
    };

    enum class Call
    {
        allocation,
        free,
        lock
    };

    // One counted call and the return addresses of the calls that led to it: frames[0] is in the function that
    // called the heap or lock function, the later ones in its callers.
    struct Event
    {
        static constexpr int maxDepth = 32;

        Call call = Call::allocation;
        int depth = 0;
        std::array<void*, maxDepth> frames {};
    };

    // Room for the calls of one watch, set aside before it is armed so that recording allocates nothing.
    struct EventLog
    {
        static constexpr int capacity = 64;

        std::array<Event, capacity> events {};
        int size = 0;
        long dropped = 0; // counted but not recorded, once the log is full
    };

    // Arms the calling thread until the guard goes; returns what happened meanwhile through counts(). Given a
    // log, it also records each call with its call stack there (the unwinding that takes is not counted).
    class Watch
    {
    public:
        explicit Watch (EventLog* log = nullptr) noexcept;
        ~Watch();
        Counts counts() const noexcept;

        Watch (const Watch&) = delete;
        Watch& operator= (const Watch&) = delete;

    private:
        Counts start;
    };
} // namespace audiothread
