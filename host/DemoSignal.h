#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Two seconds of plucked tones (a short melodic figure), mono, for rendering without an input file.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);
