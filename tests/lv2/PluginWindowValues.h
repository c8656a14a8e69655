#pragma once

// What the plug-in's own window shows, from a processor built into the test. It is kept apart from the LV2 host
// side, which sees only what the bundle tells it and is compiled without JUCE's include paths.

#include <map>
#include <string>
#include <vector>

// Parameter id -> normalized value.
using ParameterValues = std::map<std::string, float>;

struct ProgramView
{
    std::string name;
    ParameterValues values;
};

// A new processor switched through its programs from the first to the last, with what it shows after each switch.
std::vector<ProgramView> viewEachProgramInTurn();
