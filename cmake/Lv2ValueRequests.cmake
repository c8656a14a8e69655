# JUCE 7.0.5's LV2 wrapper reads only patch:Set from the host, so a host that asks for the parameter values with
# patch:Get (jalv does when its controls open, Ardour when its generic editor opens) gets no answer. It does send a
# patch:Set for every change that the processor reports, from the same cache its output is written from. The
# mend lets a patch:Get mark every parameter in that cache, so the answer goes out in the same block.
#
# The wrapper is a source that JUCE's module includes by a relative path, so the mended copy replaces the source
# of JUCE's LV2 wrapper target instead of being found ahead of it on the include path.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/MendJuceFile.cmake)

corvane_mend_juce_file(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp corvane_lv2_wrapper
    REPLACE [==[    bool ignoreCallbacks = false;]==]
    WITH [==[    bool ignoreCallbacks = false;
    const LV2_URID atomObject = mapFeature.map (mapFeature.handle, LV2_ATOM__Object);
    const LV2_URID atomBlank = mapFeature.map (mapFeature.handle, LV2_ATOM__Blank);
    const LV2_URID patchGet = mapFeature.map (mapFeature.handle, LV2_PATCH__Get);

public:
    // A patch:Get asks for every value (whatever property it names): each parameter is marked as changed, with
    // the same lock-free flags as a reported change, so this block's output carries a patch:Set for each.
    void answerValueRequest (const LV2_Atom& atom) noexcept
    {
        const auto isObject = (atom.type == atomObject || atom.type == atomBlank)
                              && atom.size >= sizeof (LV2_Atom_Object_Body);

        if (! isObject || reinterpret_cast<const LV2_Atom_Object*> (&atom)->body.otype != patchGet)
            return;

        for (auto* param : legacyParameters)
            stateCache.setValueAndBits ((size_t) param->getParameterIndex(), param->getValue(), newClientValue);
    }]==]
    REPLACE [==[            patchSetHelper.processPatchSet (event, Callback { *this });]==]
    WITH [==[            patchSetHelper.processPatchSet (event, Callback { *this });
            parameters.answerValueRequest (event->body);]==])

# JUCE's LV2 wrapper target compiles every format's client source (each builds only for its own format); the LV2
# one holds nothing but the include of the file mended above, which takes its place.
set(corvane_juce_lv2_client "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
get_target_property(corvane_lv2_wrapper_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FIND corvane_lv2_wrapper_sources "${corvane_juce_lv2_client}" corvane_lv2_client_index)
file(STRINGS "${corvane_juce_lv2_client}" corvane_lv2_client_directives REGEX "^[ \t]*#")
if(corvane_lv2_client_index EQUAL -1
   OR NOT corvane_lv2_client_directives MATCHES "^#include \"LV2/juce_LV2_Client\\.cpp\"\r?$")
    message(FATAL_ERROR "JUCE's LV2 wrapper target does not compile ${corvane_juce_lv2_client} as a source that "
                        "only includes LV2/juce_LV2_Client.cpp: the mended copy cannot take its place")
endif()
list(REMOVE_AT corvane_lv2_wrapper_sources ${corvane_lv2_client_index})
list(INSERT corvane_lv2_wrapper_sources ${corvane_lv2_client_index} "${corvane_lv2_wrapper}")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${corvane_lv2_wrapper_sources}")
