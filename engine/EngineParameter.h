#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane
{

constexpr int numParameters = 12;

// ParameterIndex: the records are addressed by these indexes, Parameter::wetDry to Parameter::colorMode.
struct Parameter
{
    enum Index : int
    {
        wetDry = 0,
        shift,
        feedback,
        diffusion,
        size,
        lowCut,
        highCut,
        modRate,
        modDepth,
        reverbMode,
        shiftMode,
        colorMode
    };
};

constexpr bool isParameterIndex (int index) noexcept { return index >= 0 && index < numParameters; }

// How a normalized value 0..1 becomes a plain value. The stepped curve has no offset by the minimum: the mode
// parameters are read through their mode indexes, never through the plain value.
enum class CurveType
{
    linear,
    stepped
};

struct EngineParameter
{
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float plainValue = -10000.0f;   // outside every range, so the first set always counts as a change
    float normalizedValue = -1.0f;
    CurveType curveType = CurveType::linear;

    void updatePlainValue (CurveType curve) noexcept
    {
        const float span = maxValue - minValue;
        plainValue = curve == CurveType::linear ? minValue + normalizedValue * span : normalizedValue * span;
    }
};

// The one description of the twelve parameters that the processor, the editor, the host and the tests read.
struct ParameterInfo
{
    const char* id;     // the text the host sees
    float minValue;
    float maxValue;
    float defaultValue; // plain
    CurveType curve;
    const char* unit;   // of the plain value; empty for plain numbers and modes
    int numModes;       // mode parameters only: how many modes the normalized range is split into
};

inline constexpr std::array<ParameterInfo, numParameters> parameterTable { {
    { "wetDry", 0.0f, 1.0f, 0.5f, CurveType::linear, "", 0 },
    { "shift", -12.0f, 12.0f, 12.0f, CurveType::linear, "st", 0 },
    { "feedback", 0.0f, 1.0f, 0.0f, CurveType::linear, "", 0 },
    { "diffusion", 0.0f, 0.99f, 0.91f, CurveType::linear, "", 0 },
    { "size", 0.0f, 1.0f, 0.5f, CurveType::linear, "", 0 },
    { "lowCut", 10.0f, 2000.0f, 10.0f, CurveType::linear, "Hz", 0 },
    { "highCut", 100.0f, 15000.0f, 8000.0f, CurveType::linear, "Hz", 0 },
    { "modRate", 0.0f, 5.0f, 0.5f, CurveType::linear, "Hz", 0 },
    { "modDepth", 0.0f, 1.0f, 0.3f, CurveType::linear, "", 0 },
    { "reverbMode", 1.0f, 4.0f, 1.0f, CurveType::stepped, "", 4 },
    { "shiftMode", 1.0f, 5.0f, 1.0f, CurveType::stepped, "", 5 },
    { "colorMode", 1.0f, 2.0f, 1.0f, CurveType::stepped, "", 2 },
} };

constexpr bool isModeParameter (int index) noexcept
{
    return isParameterIndex (index) && parameterTable[(size_t) index].curve == CurveType::stepped;
}

// The mode index a normalized value selects: max(0, ceil(x * numModes) - 1). The product is narrowed to a float
// before the ceiling, so that the floats nearest 0.2, 0.4 ... times 5 land exactly on the mode boundaries. The
// editor's mode menus show the mode this gives, so they always name the mode the engine plays.
inline int modeIndexForValue (float normalized, int numModes) noexcept
{
    const float product = normalized * (float) numModes;
    return std::max (0, (int) std::ceil (product) - 1);
}

// The normalized default, narrowed to a float as the host sees it.
constexpr float defaultNormalizedValue (int index) noexcept
{
    const auto& info = parameterTable[(size_t) index];
    return (info.defaultValue - info.minValue) / (info.maxValue - info.minValue);
}

} // namespace corvane
