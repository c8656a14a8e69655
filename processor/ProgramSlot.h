#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>

#include "engine/EngineParameter.h"

// One program: a name and the twelve normalized parameter values. Hosts read and write programs from their own
// threads while the audio thread reads the values, so each value is atomic. A name is a string that assignment
// would tear, so it is only ever copied or replaced whole under its lock; the audio thread never touches it.
class ProgramSlot
{
public:
    std::array<std::atomic<float>, corvane::numParameters> values {};

    juce::String getName() const
    {
        const std::scoped_lock lock (nameLock);
        return name;
    }

    void setName (juce::String newName)
    {
        // The old text goes to newName, which is released after the lock.
        const std::scoped_lock lock (nameLock);
        name.swapWith (newName);
    }

private:
    mutable std::mutex nameLock;
    juce::String name { "default" };
};
