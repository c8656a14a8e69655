/*
 * Checks how QuillorySlider converts between its value range and the 0 to 1 scale. The
 * parameterized fixture applies each case's range to the knob in SetUp, so the test body can set a
 * normalized value at once and compare the snapped result with the expected one. The second
 * fixture leaves the range to its test, which converts proportions to values and back without
 * setting the knob.
 */
#include "editor/QuillorySlider.h"

#include "GuiTest.h"

namespace
{
struct Range
{
    double minimum, maximum, interval;
};

constexpr Range mixRange { 0.0, 1.0, 0.01 };
constexpr Range shiftRange { -12.0, 12.0, 0.01 };
constexpr Range lowCutRange { 10.0, 2000.0, 10.0 };
constexpr Range highCutRange { 100.0, 15000.0, 10.0 };
constexpr Range offsetRange { 0.1, 5.0, 0.01 };

struct MappingCase
{
    const char* name;
    Range range;
    double normalized;
    double expectedValue;
};

class QuillorySliderMapping : public GuiTest, public ::testing::WithParamInterface<MappingCase>
{
protected:
    QuillorySlider knob { "1" };

    void SetUp() override
    {
        const auto& r = GetParam().range;
        knob.setRange (r.minimum, r.maximum, r.interval);
    }
};

struct CountingListener final : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++calls; }
    int calls = 0;
};
} // namespace

// The value lands on the knob's interval grid and inside its range; the normalized value read back is the one
// of that grid value, and the pointer's position is the same number.
TEST_P (QuillorySliderMapping, SetNormalizedValueRoundsToTheIntervalAndReadsBackLinearly)
{
    const auto& c = GetParam();
    CountingListener listener;
    knob.addListener (&listener);

    knob.setNormalizedValue (c.normalized);

    EXPECT_NEAR (knob.getValue(), c.expectedValue, 1e-9);
    // Worked out from the snapped value, not from the input: for lowCutBetweenSteps, 0.3333 gives
    // 10 + 1990 * 0.3333 = 673.3, which snaps to 670 and reads back as 660 / 1990 = 0.33166.
    const auto expectedNormalized = (c.expectedValue - c.range.minimum) / (c.range.maximum - c.range.minimum);
    EXPECT_NEAR (knob.getNormalizedValue(), expectedNormalized, 1e-12);
    EXPECT_DOUBLE_EQ (knob.valueToProportionOfLength (knob.getValue()), knob.getNormalizedValue());
    // Setting the value this way must not have called the listener by the time it returns.
    EXPECT_EQ (listener.calls, 0);
    // The listener is a local while the knob belongs to the fixture and outlives it, so it has to
    // be unregistered before the body ends.
    knob.removeListener (&listener);
}

INSTANTIATE_TEST_SUITE_P (Knobs, QuillorySliderMapping,
                          ::testing::Values (MappingCase { "shiftMiddle", shiftRange, 0.5, 0.0 },
                                             MappingCase { "highCutMiddle", highCutRange, 0.5, 7550.0 },
                                             MappingCase { "lowCutBetweenSteps", lowCutRange, 0.3333, 670.0 },
                                             MappingCase { "mixBetweenSteps", mixRange, 0.123, 0.12 },
                                             MappingCase { "aboveOne", highCutRange, 1.5, 15000.0 },
                                             MappingCase { "belowZero", shiftRange, -0.2, -12.0 },
                                             MappingCase { "offsetRangeBottom", offsetRange, 0.0, 0.1 },
                                             MappingCase { "offsetRangeTop", offsetRange, 1.0, 5.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

class QuillorySliderTest : public GuiTest
{
protected:
    QuillorySlider knob { "6" };
};

// A drag turns its proportion into a value along the same straight line, the frequency knobs included.
TEST_F (QuillorySliderTest, ProportionAndValueAreInverseStraightLines)
{
    knob.setRange (highCutRange.minimum, highCutRange.maximum, highCutRange.interval);

    for (const double proportion : { 0.0, 0.25, 0.5, 0.9, 1.0 })
    {
        // The result is not snapped to the interval: 0.25 gives 3825, which lies halfway between
        // two steps of 10 counted from 100.
        const auto value = knob.proportionOfLengthToValue (proportion);
        EXPECT_NEAR (value, 100.0 + 14900.0 * proportion, 1e-9);
        EXPECT_NEAR (knob.valueToProportionOfLength (value), proportion, 1e-12);
    }
}
