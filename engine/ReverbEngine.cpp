/*
 * Builds the reverb's state and turns parameter changes into the gains, filter coefficients, delay
 * lengths and routine index that the audio routines read. A value enters through setParameter or
 * setParameterPlain, is bounded and stored in its record, and parameterChanged then derives what
 * depends on it. Mode parameters also pass through selectProcessRoutine, which picks the entry of
 * routineTable that process() calls. State that depends on the sample rate is derived again in
 * setSampleRate, so a new derived value that uses sampleRate has to be added there too. clear()
 * empties the signal path and restarts modulation without touching the parameters.
 */
#include "engine/ReverbEngine.h"

#include "engine/BlockKernels.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
// Four consecutive entries belong to each short chain and eight to each long one. The constructor
// doubles them, so the first short stage is set up with 60 ms.
constexpr float shortChainTablesMs[16] = { 30.0f, 31.0f, 33.6f, 37.8f, 30.1f, 31.5f, 34.5f, 39.1f,
                                           30.3f, 32.1f, 35.5f, 40.5f, 30.6f, 32.8f, 36.6f, 42.0f };
constexpr float longChainTablesMs[16] = { 45.3f, 49.0f, 53.1f, 57.6f, 62.5f, 67.8f, 73.6f, 79.7f,
                                          43.6f, 47.1f, 51.0f, 55.0f, 60.0f, 65.1f, 70.7f, 76.6f };
// Lengths at a size factor of 1; updateDelayTargets scales them by size and sample rate.
constexpr float delayTargetMs[6] = { 37.8f, 39.1f, 43.6f, 45.3f, 83.056f, 86.3f };

// The plain starting values the engine builds itself with; the owner applies the table's defaults afterwards.
constexpr float constructionPlainValues[9] = { 0.5f, 0.0f, 0.0f, 0.91f, 0.5f, 200.0f, 8000.0f, 0.5f, 0.3f };

constexpr float pi = 3.1415927f;
constexpr int shifterLineLength = 16300;   // each shifter lengthens its line for higher rates
// Unlike the chains and shifters, these lines get no call from setSampleRate, so this length has
// to cover the longest target at the highest rate: 86.3 ms at 192000 Hz takes about 16570 samples.
constexpr int delayLineLength = 20000;

// Maps size 0 to 0.1 and size 0.5 to 0.55, so no length shrinks to zero at the small end.
double sizeFactor (float size) noexcept
{
    return (double) size * (double) 0.9f + (double) 0.1f;
}
} // namespace

ReverbEngine::ReverbEngine()
{
    allocateBlockBuffers();
    // Assigned directly because setSampleRate returns early for a rate equal to the current one,
    // and the member already starts at 44100. The parts therefore get their rate one by one below.
    sampleRate = 44100.0f;
    smoothingMs = 200.0f;
    lowCutFloorHz = 30.0f;

    for (auto& shifter : pitchShifters)
    {
        shifter.setSampleRate (sampleRate);
        shifter.setBlockSize (blockSize);
        shifter.setReverse (1.0f);
        shifter.line.resize (shifterLineLength);
        shifter.setJitterMs (3.0f);
        shifter.setSmoothingMs (smoothingMs);
    }
    pitchShifters[0].setWindowMs (149.25f);
    pitchShifters[1].setWindowMs (163.1f);

    for (auto& delay : delays)
        delay.resize (delayLineLength);

    // Needs sampleRate and smoothingMs, so it comes after both are set.
    deriveSmoothingCoefficient();

    // Filled before setUpChain reads them, and kept as members because setSampleRate hands the
    // same tables to the chains again.
    for (int i = 0; i < 16; ++i)
    {
        shortChainDelaysMs[i] = shortChainTablesMs[i] * 2.0f;
        longChainDelaysMs[i] = longChainTablesMs[i] * 2.0f;
    }

    for (int i = 0; i < 4; ++i)
        setUpChain (shortChains[i], 4, shortChainDelaysMs + 4 * i, 0.7f, 1.047f);
    for (int k = 0; k < 2; ++k)
        setUpChain (longChains[k], 8, longChainDelaysMs + 8 * k, 0.43f, 1.0491f);

    // The 25 Hz allpass is split into its two halves so that the chains can stand between them; its
    // coefficient stays the one for 44100 Hz at every rate.
    scratchCoefficients = FirstOrderCoefficients::makeAllpass (25.0f, sampleRate);
    // Taken out now because the low cut case of parameterChanged overwrites scratchCoefficients.
    // Both halves must use the same d, or together they would no longer form an allpass.
    const float d = scratchCoefficients.a1;
    for (int i = 0; i < 4; ++i)
    {
        allpassNumeratorSections[i].setRawCoefficients (0.0f, d, 1.0f);
        allpassDenominatorSections[i].setRawCoefficients (d, 1.0f, 0.0f);
    }

    blockPosition = 0;
    blockStorage.clear();
    routineIndex = 0;
    reverbModeIndex = shiftModeIndex = colorModeIndex = 0;

    // The records come first: setParameterPlain clamps to the minimum and maximum that
    // initParameter fills in.
    for (int index = 0; index < numParameters; ++index)
        initParameter (index);
    for (int index = 0; index < 9; ++index)
        setParameterPlain (index, constructionPlainValues[index]);
}

// Only hands out pointers, since blockStorage already holds ten blocks when the constructor body
// runs. The last one, ioBlocks[1], starts at 9 * blockSize, so another block needs a larger
// blockStorage.
void ReverbEngine::allocateBlockBuffers() noexcept
{
    // One aligned allocation holds the eight work blocks followed by the two io blocks.
    for (int i = 0; i < 8; ++i)
        workBlocks[i] = blockStorage.data() + i * blockSize;
    for (int k = 0; k < 2; ++k)
        ioBlocks[k] = blockStorage.data() + (8 + k) * blockSize;
    blockStorage.clear();
}

// A new chain already has 8 stages, so a long chain's table may come before or after its stage count.
void ReverbEngine::setUpChain (AllpassChain& chain, int numStages, const float* stageDelaysMs, float modRate,
                               float rateSpread)
{
    chain.setSampleRate (sampleRate);
    chain.setNumStages (numStages);
    chain.setStageDelaysMs (stageDelaysMs);
    // Size, gain and modulation rate are starting values that later size, diffusion and modRate
    // changes replace. Stage count, rate spread and smoothing time are not touched by any
    // parameter.
    chain.setSize (0.5f);
    chain.setSizeImmediately (0.5f);
    chain.setGain (0.618f);
    chain.setBlockSize ((float) blockSize);
    chain.setModRate (modRate);
    chain.setRateSpread (rateSpread);
    chain.setSmoothingMs (smoothingMs);
}

void ReverbEngine::initParameter (int index) noexcept
{
    if (! isParameterIndex (index))
        return;

    // The normalized sentinel of -1 lies outside 0 to 1, so the first setParameter after this call
    // never counts as unchanged, even when it sets the default.
    const auto& info = parameterTable[(size_t) index];
    parameters[(size_t) index] = EngineParameter { info.minValue, info.maxValue, info.defaultValue,
                                                   -10000.0f, -1.0f, info.curve };
}

void ReverbEngine::setParameter (int index, float normalized) noexcept
{
    // NaN is turned away here because std::clamp would let it through into the record and the
    // derived state.
    if (! isParameterIndex (index) || ! std::isfinite (normalized))
        return;

    const float x = std::clamp (normalized, 0.0f, 1.0f);
    auto& record = parameters[(size_t) index];
    // An unchanged value stops here, so a host that repeats the reverb mode does not trigger the
    // clear() that goes with a change.
    if (x == record.normalizedValue)
        return;

    record.normalizedValue = x;
    record.updatePlainValue (record.curveType);
    // The index must be stored before parameterChanged runs, because selectProcessRoutine reads
    // the mode indices and not the records.
    if (isModeParameter (index))
        setModeIndex (index, x);
    parameterChanged (index);
}

void ReverbEngine::setModeIndex (int index, float normalized) noexcept
{
    const int modeIndex = modeIndexForValue (normalized, parameterTable[(size_t) index].numModes);

    if (index == Parameter::reverbMode)
        reverbModeIndex = modeIndex;
    else if (index == Parameter::shiftMode)
        shiftModeIndex = modeIndex;
    else
        colorModeIndex = modeIndex;
}

// Takes a value in the parameter's own units, clamped to its range. Only the plain value is
// written; normalizedValue and the mode indices stay as setParameter left them.
void ReverbEngine::setParameterPlain (int index, float plain) noexcept
{
    if (! isParameterIndex (index) || ! std::isfinite (plain))
        return;

    auto& record = parameters[(size_t) index];
    const float v = std::clamp (plain, record.minValue, record.maxValue);
    if (v == record.plainValue)
        return;

    record.plainValue = v;
    parameterChanged (index);
}

float ReverbEngine::getParameter (int index) const noexcept
{
    return isParameterIndex (index) ? parameters[(size_t) index].normalizedValue : 0.0f;
}

float ReverbEngine::getParameterDefaultValue (int index) const noexcept
{
    if (! isParameterIndex (index))
        return 0.0f;

    const auto& record = parameters[(size_t) index];
    // The default's linear position in its range: a default of 70 between 20 and 220 gives 0.25.
    // The table must keep maxValue above minValue.
    return (record.defaultValue - record.minValue) / (record.maxValue - record.minValue);
}

// A record that was reset by initParameter still holds its sentinel; the derived state must stay usable
// even when a sample-rate change re-derives from it before the owner sets the value.
float ReverbEngine::boundedPlainValue (int index) const noexcept
{
    // The sentinel of -10000 comes out as minValue when the range lies above it. The index is not
    // checked here, so callers must pass a valid one.
    const auto& record = parameters[(size_t) index];
    return std::clamp (record.plainValue, record.minValue, record.maxValue);
}

// Derives state from the stored record, so the record must be written first; it can also be called
// again with nothing changed, as setSampleRate does. Calls nest: reverbMode re-enters for shift,
// and selectProcessRoutine may re-enter for lowCut. Neither of those two cases calls back, which
// ends the recursion.
void ReverbEngine::parameterChanged (int index) noexcept
{
    if (! isParameterIndex (index))
        return;

    const float v = boundedPlainValue (index);
    switch (index)
    {
        case Parameter::wetDry:
        {
            // Sine and cosine of the same angle keep the sum of the squared gains at 1: v = 0.5
            // gives about 0.707 for both.
            const float t = v * pi * 0.5f;
            wetGain = std::sin (t);
            dryGain = std::cos (t);
            break;
        }
        case Parameter::shift:
            // The two shifters move in opposite directions by the same amount.
            pitchShifters[0].setShift (v);
            pitchShifters[1].setShift (-v);
            break;
        case Parameter::feedback:
            // The offset keeps the gain above zero: v = 0 gives 0.0001 and v = 1 gives about 1.
            feedbackGains[0] = feedbackGains[1] = v * 0.9999f + 0.0001f;
            break;
        case Parameter::diffusion:
            diffusion = v;
            for (auto& chain : shortChains)
                chain.setGain (v);
            for (auto& chain : longChains)
                chain.setGain (v);
            break;
        case Parameter::size:
        {
            // The chains and the delay targets use the same factor, so their lengths keep their
            // proportions as the size changes.
            const float chainSize = (float) sizeFactor (v);
            for (auto& chain : longChains)
                chain.setSize (chainSize);
            for (auto& chain : shortChains)
                chain.setSize (chainSize);
            updateDelayTargets();
            break;
        }
        case Parameter::lowCut:
        {
            // The floor depends on the shift mode: a setting of 20 Hz becomes 30 Hz while a
            // shifter is in use but stays 20 Hz in bypass, where the floor is 10.
            const float frequency = lowCutFloorHz < v ? v : lowCutFloorHz;
            scratchCoefficients = FirstOrderCoefficients::makeHighPass (frequency, sampleRate);
            for (auto& filter : lowCutFilters)
                filter.setCoefficients (scratchCoefficients);
            break;
        }
        case Parameter::highCut:
            highCutCoefficient = onePoleCoefficient (v, sampleRate);
            break;
        case Parameter::modRate:
            for (int i = 0; i < 4; ++i)
            {
                // Gives each short chain its own rate so that they do not modulate in step: v =
                // 0.5 yields about 0.5, 0.534, 0.570 and 0.608.
                const float spread = (float) std::pow ((double) 1.0673f, i);
                shortChains[i].setModRate (spread * v);
            }
            for (auto& chain : longChains)
                chain.setModRate (v);
            break;
        case Parameter::modDepth:
            for (auto& chain : shortChains)
                chain.setModDepthMs (2.0f * v);
            for (auto& chain : longChains)
                chain.setModDepthMs (AllpassChain::maxModDepthMs * v);
            break;
        case Parameter::reverbMode:
            selectProcessRoutine();
            parameterChanged (Parameter::shift);
            // Empties the lines so that sound collected under the previous reverb mode does not
            // play on through the new one. This also restarts the block grid and the coin flips.
            clear();
            break;
        default:
            // Shift and color mode arrive here. Unlike the reverb mode they clear nothing, so the
            // signal already in the lines carries on.
            selectProcessRoutine();
            break;
    }
}

void ReverbEngine::updateDelayTargets() noexcept
{
    const double factor = sizeFactor (boundedPlainValue (Parameter::size));
    // Converts milliseconds to samples. At 44100 Hz and size 0.5 the first target is 0.55 *
    // 1666.98, about 916.8 samples. These are only targets; the delay stages glide toward them.
    for (int k = 0; k < 6; ++k)
        delayTargetSamples[k] = (float) (factor * ((double) sampleRate * (double) delayTargetMs[k] / 1000.0));
}

// Folds the three mode indices into one routineIndex, and sets the shifters' direction and the low
// cut floor that go with the shift mode.
void ReverbEngine::selectProcessRoutine() noexcept
{
    const float previousFloorHz = lowCutFloorHz;
    ShiftGroup shiftGroup = ShiftGroup::bypass;

    switch ((ShiftMode) shiftModeIndex)
    {
        case ShiftMode::single:
        case ShiftMode::singleReverse:
        case ShiftMode::dual:
        case ShiftMode::dualReverse:
        {
            // The flag is 1.0 for single and dual, as at construction, and 0.0 for the two reverse
            // modes. Bypass leaves it as it was.
            const bool backwards = shiftModeIndex == (int) ShiftMode::single || shiftModeIndex == (int) ShiftMode::dual;
            lowCutFloorHz = 30.0f;
            for (auto& shifter : pitchShifters)
                shifter.setReverse (backwards ? 1.0f : 0.0f);
            shiftGroup = (shiftModeIndex == (int) ShiftMode::single || shiftModeIndex == (int) ShiftMode::singleReverse)
                             ? ShiftGroup::single
                             : ShiftGroup::dual;
            break;
        }
        default:
            lowCutFloorHz = 10.0f;
            break;
    }

    // Index 3 and anything out of range become smallStereo, and any color but 0 becomes dark, so
    // routineIndex stays within the 24 table entries. Big stereo, dual and dark give 12 + 3 + 1 =
    // 16.
    const auto reverb = reverbModeIndex >= 0 && reverbModeIndex <= 2 ? (ReverbMode) reverbModeIndex : ReverbMode::smallStereo;
    const auto color = colorModeIndex == 0 ? ColorMode::bright : ColorMode::dark;
    routineIndex = routineIndexOf (reverb, shiftGroup, color);

    // Re-derived at once, so that the result does not depend on whether the low cut or the shift mode was set
    // first (as in a state restore).
    if (lowCutFloorHz != previousFloorHz)
        parameterChanged (Parameter::lowCut);
}

void ReverbEngine::setSampleRate (int hz)
{
    if (hz <= 0 || (float) hz > maxSampleRate)
        return;

    const float rate = (float) hz;
    if (rate == sampleRate)
        return;

    // Stored before the calls below, since updateDelayTargets, the two filter cases and the
    // smoothing coefficient all read the member.
    sampleRate = rate;
    clear();
    for (int i = 0; i < 4; ++i)
    {
        shortChains[i].setSampleRate (rate);
        // The tables are in milliseconds, so they are handed over again once the chain has its new
        // rate.
        shortChains[i].setStageDelaysMs (shortChainDelaysMs + 4 * i);
    }
    for (int k = 0; k < 2; ++k)
    {
        pitchShifters[k].setSampleRate (rate);
        longChains[k].setSampleRate (rate);
        longChains[k].setStageDelaysMs (longChainDelaysMs + 8 * k);
    }
    updateDelayTargets();
    parameterChanged (Parameter::lowCut);
    parameterChanged (Parameter::highCut);
    deriveSmoothingCoefficient();
}

void ReverbEngine::deriveSmoothingCoefficient() noexcept
{
    // The rate passed is blocks per second, not samples per second. The namespace prefix is
    // required because the member of the same name hides the function inside the class.
    smoothingCoefficient = corvane::smoothingCoefficient (smoothingMs, sampleRate / (float) blockSize);
}

void ReverbEngine::clear() noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        lowCutFilters[k].clear();
        // These smoothers hold filter state, so they are emptied, while smoothedDelayLengths holds
        // lengths and is left alone.
        highCutStates[k].clear();
        pitchShifters[k].clear();
        longChains[k].clear();
    }
    for (int i = 0; i < 4; ++i)
    {
        allpassNumeratorSections[i].clear();
        allpassDenominatorSections[i].clear();
    }
    for (auto& chain : shortChains)
        chain.clear();
    for (auto& delay : delays)
        delay.clear();
    blockStorage.clear();
    restartAsNew();
}

// A cleared engine collects its blocks on a new engine's grid, with its offsets' signs, and modulates and draws as
// a new one does, so that a host's reset makes the next render repeat wherever the last one ended. The smoothed
// lengths, gains and depths keep gliding from where they are.
void ReverbEngine::restartAsNew() noexcept
{
    blockPosition = 0;
    for (auto& offset : denormalOffsets)
        offset = DenormalOffset {};

    // Goes back to the seed last chosen with setCoinFlipSeed, not to the default. The generator
    // and the modulators have to restart together, or the same flip would draw a different number
    // on the next render.
    coinFlipGenerator.state = coinFlipSeed;
    for (auto& shifter : pitchShifters)
        shifter.restartJitter();
    for (auto& chain : shortChains)
        chain.restartModulation();
    for (auto& chain : longChains)
        chain.restartModulation();
}

} // namespace corvane
