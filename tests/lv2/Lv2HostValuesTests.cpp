// Runs the built LV2 bundle through lilv, as LV2 hosts load and run it, and reads the parameter values that the
// plug-in tells the host: the patch:Set messages on its output port, and the defaults its Turtle declares for
// the time before any message.

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include "tests/lv2/PluginWindowValues.h"

#include <deque>
#include <mutex>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr uint32_t blockSize = 512;
    const std::string pluginUri = CORVANE_LV2_URI;
    const std::string parameterPrefix = pluginUri + ":";

    // The URID map and unmap a host hands its plug-ins.
    class UridMap
    {
    public:
        LV2_URID map (const char* uri)
        {
            const std::scoped_lock lock (mutex);
            const auto [entry, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
            if (added)
                uris.push_back (uri);
            return entry->second;
        }

        const char* unmap (LV2_URID urid)
        {
            const std::scoped_lock lock (mutex);
            return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
        }

        LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle self, const char* uri)
                                  { return static_cast<UridMap*> (self)->map (uri); } };
        LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid)
                                      { return static_cast<UridMap*> (self)->unmap (urid); } };

    private:
        std::mutex mutex;
        std::map<std::string, LV2_URID> ids;
        std::deque<std::string> uris; // a deque keeps the strings where they are as it grows
    };

    // What every LV2 host passes at instantiation, and what JUCE's wrapper requires.
    struct HostFeatures
    {
        explicit HostFeatures (UridMap& urids)
            : options { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                          urids.map (LV2_ATOM__Int), &maxBlockLength },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } },
              map { LV2_URID__map, &urids.mapFeature },
              unmap { LV2_URID__unmap, &urids.unmapFeature },
              optionsFeature { LV2_OPTIONS__options, options },
              boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr }
        {
        }

        const LV2_Feature* const* get() const { return list; }

        int32_t maxBlockLength = (int32_t) blockSize;
        LV2_Options_Option options[2];
        LV2_Feature map, unmap, optionsFeature, boundedBlockLength;
        const LV2_Feature* list[5] { &map, &unmap, &optionsFeature, &boundedBlockLength, nullptr };
    };

    // One instance with all its ports connected, run a block at a time with silence in.
    class PluginInstance
    {
    public:
        PluginInstance (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids, const HostFeatures& features)
            : urids (urids),
              instance (lilv_plugin_instantiate (plugin, sampleRate, features.get()))
        {
            if (instance == nullptr)
                return;

            const auto numPorts = lilv_plugin_get_num_ports (plugin);
            controls.resize (numPorts);
            lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

            LilvNode* audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
            LilvNode* controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
            LilvNode* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
            LilvNode* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);

            audio.reserve (numPorts);
            for (uint32_t index = 0; index < numPorts; ++index)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, index);
                void* data = nullptr;
                if (lilv_port_is_a (plugin, port, audioPort))
                    data = audio.emplace_back (blockSize, 0.0f).data();
                else if (lilv_port_is_a (plugin, port, controlPort))
                    data = &controls[index];
                else if (lilv_port_is_a (plugin, port, atomPort))
                    data = (lilv_port_is_a (plugin, port, inputPort) ? atomIn : atomOut).data();
                lilv_instance_connect_port (instance, index, data);
            }

            for (auto* node : { audioPort, controlPort, atomPort, inputPort })
                lilv_node_free (node);

            lilv_instance_activate (instance);
        }

        ~PluginInstance()
        {
            if (instance == nullptr)
                return;
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        LilvInstance* get() const { return instance; }

        // Messages for the next block, in the order given.
        void requestValues() { messages.push_back ({ {}, 0.0f }); }
        void set (const std::string& id, float value) { messages.push_back ({ id, value }); }

        // Runs one block with the queued messages in; returns the values the plug-in sent back.
        ParameterValues runBlock()
        {
            writeMessages();

            auto* output = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
            output->atom.type = urids.map (LV2_ATOM__Chunk);
            output->atom.size = (uint32_t) (atomOut.size() * sizeof (atomOut[0]) - sizeof (LV2_Atom));

            lilv_instance_run (instance, blockSize);
            return readValues (*output);
        }

    private:
        struct Message
        {
            std::string id; // empty: a patch:Get
            float value;
        };

        void writeMessages()
        {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &urids.mapFeature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()),
                                       atomIn.size() * sizeof (atomIn[0]));

            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            for (const auto& message : messages)
            {
                lv2_atom_forge_frame_time (&forge, 0);
                LV2_Atom_Forge_Frame object;
                if (message.id.empty())
                {
                    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Get));
                }
                else
                {
                    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
                    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                    lv2_atom_forge_urid (&forge, urids.map ((parameterPrefix + message.id).c_str()));
                    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                    lv2_atom_forge_float (&forge, message.value);
                }
                lv2_atom_forge_pop (&forge, &object);
            }
            lv2_atom_forge_pop (&forge, &sequence);
            messages.clear();
        }

        ParameterValues readValues (LV2_Atom_Sequence& output)
        {
            ParameterValues values;
            EXPECT_EQ (output.atom.type, urids.map (LV2_ATOM__Sequence));

            LV2_ATOM_SEQUENCE_FOREACH (&output, event)
            {
                if (event->body.type != urids.map (LV2_ATOM__Object))
                    continue;

                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != urids.map (LV2_PATCH__Set))
                    continue;

                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property,
                                     urids.map (LV2_PATCH__value), &value, 0);
                if (property == nullptr || property->type != urids.map (LV2_ATOM__URID) || value == nullptr
                    || value->type != urids.map (LV2_ATOM__Float))
                {
                    ADD_FAILURE() << "a patch:Set without a parameter URID and a float value";
                    continue;
                }

                const std::string uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                const auto id = uri.substr (uri.rfind (':') + 1);
                const auto added = values.emplace (id, reinterpret_cast<const LV2_Atom_Float*> (value)->body).second;
                EXPECT_TRUE (added) << id << " was sent twice in one block";
            }
            return values;
        }

        UridMap& urids;
        LilvInstance* instance;
        std::vector<std::vector<float>> audio;
        std::vector<float> controls;
        std::vector<uint64_t> atomIn = std::vector<uint64_t> (8192), atomOut = std::vector<uint64_t> (8192);
        std::vector<Message> messages;
    };

    // The Turtle writes a declared default with six significant digits.
    void expectSameValues (const ParameterValues& sent, const ParameterValues& expected)
    {
        ASSERT_EQ (sent.size(), expected.size());
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (sent.at (id), value, 1.0e-6f) << id;
    }
} // namespace

class Lv2HostValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, (std::string (CORVANE_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNode);
        ASSERT_NE (plugin, nullptr) << "no plug-in " << pluginUri << " in " << CORVANE_LV2_BUNDLE;
        lilv_world_load_resource (world, pluginNode); // the Turtle files the manifest points to
    }

    ~Lv2HostValues() override
    {
        lilv_node_free (pluginNode);
        lilv_world_free (world);
    }

    // Each parameter the plug-in declares readable, with the default its Turtle gives.
    ParameterValues declaredDefaults() const
    {
        ParameterValues values;
        LilvNode* readable = lilv_new_uri (world, LV2_PATCH__readable);
        LilvNode* defaultValue = lilv_new_uri (world, LV2_CORE__default);
        LilvNodes* parameters = lilv_world_find_nodes (world, pluginNode, readable, nullptr);
        LILV_FOREACH (nodes, i, parameters)
        {
            const auto* parameter = lilv_nodes_get (parameters, i);
            const std::string uri = lilv_node_as_uri (parameter);
            LilvNode* value = lilv_world_get (world, parameter, defaultValue, nullptr);
            EXPECT_NE (value, nullptr) << uri << " declares no default";
            values[uri.substr (parameterPrefix.size())] = value != nullptr ? lilv_node_as_float (value) : -1.0f;
            lilv_node_free (value);
        }
        lilv_nodes_free (parameters);
        lilv_node_free (defaultValue);
        lilv_node_free (readable);
        return values;
    }

    // The preset whose label is the given program name.
    const LilvNode* findPreset (const LilvNodes* presets, const std::string& name) const
    {
        LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
        const LilvNode* found = nullptr;
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            LilvNode* presetName = lilv_world_get (world, preset, label, nullptr);
            if (presetName != nullptr && name == lilv_node_as_string (presetName))
                found = preset;
            lilv_node_free (presetName);
        }
        lilv_node_free (label);
        return found;
    }

    void restore (const LilvState* state, const PluginInstance& instance) const
    {
        lilv_state_restore (state, instance.get(), nullptr, nullptr, 0, features.get());
    }

    LilvWorld* world = lilv_world_new();
    LilvNode* pluginNode = lilv_new_uri (world, pluginUri.c_str());
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    HostFeatures features { urids };
};

TEST_F (Lv2HostValues, AFreshInstanceAnswersARequestWithTheDefaultsItDeclares)
{
    const auto defaults = declaredDefaults();
    ASSERT_EQ (defaults.size(), 12u) << "the twelve parameters are not all declared readable";

    PluginInstance instance (world, plugin, urids, features);
    ASSERT_NE (instance.get(), nullptr);
    EXPECT_EQ (instance.runBlock(), ParameterValues {}) << "nothing changed, so nothing is sent unasked";

    instance.requestValues();
    expectSameValues (instance.runBlock(), defaults);
}

TEST_F (Lv2HostValues, ARequestAnswersTheValuesTheHostSet)
{
    PluginInstance instance (world, plugin, urids, features);
    ASSERT_NE (instance.get(), nullptr);

    auto expected = declaredDefaults();
    const std::pair<const char*, float> edits[] = {
        { "wetDry", 0.25f }, { "feedback", 0.75f }, { "lowCut", 1.0f }, { "reverbMode", 0.5f }, { "colorMode", 1.0f },
    };
    for (const auto& [id, value] : edits)
    {
        instance.set (id, value);
        expected[id] = value;
    }
    instance.runBlock();

    instance.requestValues();
    expectSameValues (instance.runBlock(), expected);
}

TEST_F (Lv2HostValues, AfterEachProgramPresetARequestAnswersWhatThePluginWindowShows)
{
    const auto views = viewEachProgramInTurn();

    PluginInstance instance (world, plugin, urids, features);
    ASSERT_NE (instance.get(), nullptr);

    LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    EXPECT_EQ (lilv_nodes_size (presets), views.size());

    for (const auto& view : views)
    {
        const auto* preset = findPreset (presets, view.name);
        ASSERT_NE (preset, nullptr) << "no preset named " << view.name;

        LilvState* state = lilv_state_new_from_world (world, &urids.mapFeature, preset);
        ASSERT_NE (state, nullptr) << view.name;
        restore (state, instance);
        lilv_state_free (state);

        instance.requestValues();
        EXPECT_EQ (instance.runBlock(), view.values) << view.name;
    }

    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

TEST_F (Lv2HostValues, AStateSavedAndReloadedByTheHostIsWhatARequestAnswers)
{
    PluginInstance saved (world, plugin, urids, features);
    ASSERT_NE (saved.get(), nullptr);
    const std::pair<const char*, float> edits[] = {
        { "shift", 0.0f }, { "size", 0.125f }, { "modDepth", 0.875f }, { "shiftMode", 0.5f },
    };
    for (const auto& [id, value] : edits)
        saved.set (id, value);
    saved.runBlock();
    saved.requestValues();
    const auto before = saved.runBlock();
    ASSERT_EQ (before.size(), 12u);

    // Written out as the text of a project file and read back, as a host saves and reopens a project.
    LilvState* state = lilv_state_new_from_instance (plugin, saved.get(), &urids.mapFeature, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, 0, features.get());
    ASSERT_NE (state, nullptr);
    char* text = lilv_state_to_string (world, &urids.mapFeature, &urids.unmapFeature, state,
                                       "urn:corvane:tests:project", nullptr);
    lilv_state_free (state);
    ASSERT_NE (text, nullptr);
    LilvState* reread = lilv_state_new_from_string (world, &urids.mapFeature, text);
    lilv_free (text);
    ASSERT_NE (reread, nullptr);

    PluginInstance reopened (world, plugin, urids, features);
    ASSERT_NE (reopened.get(), nullptr);
    restore (reread, reopened);
    lilv_state_free (reread);

    reopened.requestValues();
    EXPECT_EQ (reopened.runBlock(), before);
}
