#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

#include "engine/EngineParameter.h"

// One program: a name and the twelve normalized parameter values. The values are read by the host, the editor
// and the audio thread's owner on different threads, so each is atomic.
struct ProgramSlot
{
    juce::String name { "default" };
    std::array<std::atomic<float>, corvane::numParameters> values {};
};
