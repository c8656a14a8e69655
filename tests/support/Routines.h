#pragma once

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

// The 24 process routines as a host reaches them: through the three mode parameters. A mode parameter splits
// 0..1 into equal steps, so the middle of step k selects mode k.
namespace routines
{
    constexpr int reverbModeParameter = 9, shiftModeParameter = 10, colorModeParameter = 11;
    constexpr int numReverbModes = 4, numShiftModes = 5, numColorModes = 2;

    constexpr float modeValue (int mode, int numModes) noexcept { return ((float) mode + 0.5f) / (float) numModes; }

    struct Routine
    {
        int reverbMode, shiftMode, colorMode;

        std::string name() const
        {
            static const char* const reverbNames[] = { "mono", "bigStereo", "mediumStereo", "smallStereo" };
            static const char* const shiftNames[] = { "single", "dual", "singleReverse", "dualReverse", "bypass" };
            static const char* const colorNames[] = { "bright", "dark" };
            return std::string (reverbNames[reverbMode]) + "/" + shiftNames[shiftMode] + "/" + colorNames[colorMode];
        }

        // Sets the three mode parameters on anything with setParameter (index, value).
        template <typename Processor>
        void select (Processor& processor) const
        {
            processor.setParameter (reverbModeParameter, modeValue (reverbMode, numReverbModes));
            processor.setParameter (shiftModeParameter, modeValue (shiftMode, numShiftModes));
            processor.setParameter (colorModeParameter, modeValue (colorMode, numColorModes));
        }
    };

    // Test names and failure messages show the routine's name rather than its bytes.
    inline void PrintTo (const Routine& routine, std::ostream* out) { *out << routine.name(); }

    // For INSTANTIATE_TEST_SUITE_P: the routine's name with underscores, as test names allow.
    struct TestName
    {
        template <typename ParamInfo>
        std::string operator() (const ParamInfo& info) const
        {
            auto name = info.param.name();
            std::replace (name.begin(), name.end(), '/', '_');
            return name;
        }
    };
    inline constexpr TestName testName;

    template <size_t numShiftModesUsed>
    std::array<Routine, numReverbModes * numColorModes * numShiftModesUsed>
        combinations (const std::array<int, numShiftModesUsed>& shiftModes)
    {
        std::array<Routine, numReverbModes * numColorModes * numShiftModesUsed> table {};
        size_t n = 0;
        for (int color = 0; color < numColorModes; ++color)
            for (int reverb = 0; reverb < numReverbModes; ++reverb)
                for (int shift : shiftModes)
                    table[n++] = { reverb, shift, color };
        return table;
    }

    // One mode combination per routine: the reverse shift modes run the routines of their forward ones.
    inline auto all() { return combinations<3> ({ 0, 1, 4 }); }

    // Every mode combination, the reverse shift modes included.
    inline auto allModeCombinations() { return combinations<5> ({ 0, 1, 2, 3, 4 }); }

    // A host's automation from its own thread while another processes blocks: each routine of a table in turn,
    // held while two blocks run (waitForBlocks (2)), then the other parameters moved to the values that
    // nextValue() gives, for two blocks more.
    template <typename Table, typename Processor, typename WaitForBlocks, typename NextValue>
    void automate (const Table& table, Processor& processor, WaitForBlocks&& waitForBlocks, NextValue&& nextValue)
    {
        for (const auto& routine : table)
        {
            routine.select (processor);
            waitForBlocks (2);
            for (int i = 0; i < reverbModeParameter; ++i)
                processor.setParameter (i, nextValue());
            waitForBlocks (2);
        }
    }
} // namespace routines
