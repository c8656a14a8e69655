#pragma once

// How the plug-in presents itself. The formats built here take their values from processor/CMakeLists.txt
// (which must agree with this table); the remaining values belonged to the old Windows host format, which is not
// built, and are kept so that the host stand-in can report them.
namespace identity
{
    inline constexpr const char* pluginName = "QuilloryCorvane";
    inline constexpr const char* description = "Corvane";
    inline constexpr const char* maker = "Quillory DSP, LLC";
    inline constexpr const char* makerCode = "kWep";
    inline constexpr const char* productCode = "crvn";
    inline constexpr int versionCode = 0x10003;
    inline constexpr const char* versionString = "1.0.3";
    inline constexpr const char* versionText = "1.0.3dot5"; // shown by the editor after "version "
    inline constexpr const char* lv2Uri = "urn:quillory:corvane";
    inline constexpr const char* vst3Category = "Fx|Reverb";

    // Values only the old host format knew.
    inline constexpr int legacyCategory = 8;
    inline constexpr int legacySampleRateSupport = 6;
    inline constexpr int legacyGroupGestalt = 14;
    inline constexpr int legacyEffectTypeGestalts[] = { 8, 48 };
    inline constexpr const char* legacyStateChunkId = "juce";
    inline constexpr const char* legacyStateChunkName = "Juce Audio Plugin Data";
    inline constexpr const char* legacyLibraryFileName = "QuilloryCorvane.dpm";
    inline constexpr const char* legacyBypassControlId = "bypa";
    inline constexpr const char* legacyBypassControlNames = "Master Bypass\nMastrByp\nMByp\nByp";

    struct LegacyEffectType
    {
        const char* code;
        int inputs, outputs;
        int inputStemFormat, outputStemFormat;
    };

    // One effect type per channel configuration: mono in or stereo in, stereo out.
    inline constexpr LegacyEffectType legacyEffectTypes[] = { { "jcaa", 1, 2, 0, 1 }, { "jcab", 2, 2, 1, 1 } };
} // namespace identity
