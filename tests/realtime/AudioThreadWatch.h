#pragma once

// Counts heap operations and lock acquisitions made by one thread while it is armed. The counting replaces the
// global operator new and delete and stands in for glibc's malloc family and for the pthread locking calls, so
// it sees what JUCE, the standard library and the plug-in do alike. Only the thread that arms it is counted.
namespace audiothread
{
    struct Counts
    {
        long allocations = 0, frees = 0, locks = 0;
        bool any() const noexcept { return allocations != 0 || frees != 0 || locks != 0; }
    };

    // Arms the calling thread until the guard goes; returns what happened meanwhile through counts().
    class Watch
    {
    public:
        Watch() noexcept;
        ~Watch();
        Counts counts() const noexcept;

        Watch (const Watch&) = delete;
        Watch& operator= (const Watch&) = delete;

    private:
        Counts start;
    };
} // namespace audiothread
