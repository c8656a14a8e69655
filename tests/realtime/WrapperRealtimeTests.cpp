// The audio thread's rules, observed as a host runs the plug-in: the built VST3 and LV2 bundles are loaded
// through JUCE's own hosting, and the watch covers the host's whole processBlock, so the format wrapper is
// watched together with the processor and the engine inside it.

#include "engine/EngineParameter.h"
#include "processor/QuilloryCorvane.h"
#include "tests/realtime/AudioThreadWatch.h"
#include "tests/realtime/CodeNames.h"
#include "tests/support/Routines.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlockSize = 4096;
    const int blockSizes[] = { 1, 2, 15, 16, 17, 100, 256, 511, 1024, maxBlockSize };

    enum class FormatKind
    {
        vst3,
        lv2
    };

    struct Bundle
    {
        const char* name;
        FormatKind kind;
        const char* path;    // the bundle folder
        const char* library; // the shared library in it that hosts load
    };

    void PrintTo (const Bundle& bundle, std::ostream* out) { *out << bundle.name; }

    // Where JUCE's wrappers take the processor's callback lock around processBlock.
    const char* callbackLockSite (FormatKind kind)
    {
        return kind == FormatKind::vst3 ? "juce::JuceVST3Component::processAudio<float>"
                                        : "juce::lv2_client::LV2PluginInstance::run";
    }

    // Where each parameter's listener lock is taken, when the host's automation reaches the parameter.
    constexpr const char* listenerLockSite = "juce::AudioProcessorParameter::sendValueChangedMessageToListeners";

    std::unique_ptr<juce::AudioPluginInstance> createFirst (juce::AudioPluginFormat& format,
                                                            const juce::String& fileOrIdentifier,
                                                            juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, fileOrIdentifier);
        if (descriptions.isEmpty())
        {
            error = "no plug-in found in " + fileOrIdentifier;
            return nullptr;
        }
        return format.createInstanceFromDescription (*descriptions[0], sampleRate, maxBlockSize, error);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const Bundle& bundle, juce::String& error)
    {
        if (bundle.kind == FormatKind::vst3)
        {
            juce::VST3PluginFormat format;
            return createFirst (format, bundle.path, error);
        }

        // JUCE's LV2 hosting also reads the system's LV2 folders; of what it finds, only our URI is used.
        juce::LV2PluginFormat format;
        const auto folder = juce::File (bundle.path).getParentDirectory().getFullPathName();
        const auto found = format.searchPathsForPlugins (juce::FileSearchPath (folder), false, false);
        if (! found.contains (CORVANE_LV2_URI))
        {
            error = "no " CORVANE_LV2_URI " in " + folder;
            return nullptr;
        }
        return createFirst (format, CORVANE_LV2_URI, error);
    }

    // Whether a demangled function name is the expected one. Its parameter list is left out, and so is the
    // return type that the name of a template function starts with.
    bool names (const std::string& function, const std::string& expected)
    {
        const auto name = function.substr (0, function.find ('('));
        const auto afterReturnType = " " + expected;
        return name == expected
               || (name.size() > afterReturnType.size()
                   && name.compare (name.size() - afterReturnType.size(), std::string::npos, afterReturnType) == 0);
    }

    bool isLockPrimitive (const std::string& function)
    {
        return function.rfind ("juce::CriticalSection::", 0) == 0 || function.rfind ("juce::GenericScopedLock", 0) == 0;
    }

    // The function that took a lock: the first one outside JUCE's lock classes.
    std::string lockSite (const audiothread::Event& event)
    {
        for (int i = 0; i < event.depth; ++i)
            if (auto function = audiothread::functionAt (event.frames[(size_t) i]); ! isLockPrimitive (function))
                return function;
        return "?";
    }

    // glibc gives a thread its block of a loaded library's thread-local storage on the thread's first use of it,
    // from the heap, inside __tls_get_addr.
    bool isThreadLocalSetUp (const audiothread::Event& event)
    {
        for (int i = 0; i < event.depth; ++i)
            if (audiothread::functionAt (event.frames[(size_t) i]) == "__tls_get_addr")
                return true;
        return false;
    }

    const void* libraryBase (const void* address)
    {
        Dl_info info {};
        return dladdr (address, &info) != 0 ? info.dli_fbase : nullptr;
    }
} // namespace

// One plug-in instance from a built bundle, its host-side controls, and one watched host block at a time.
class HostedPluginTest : public ::testing::Test
{
protected:
    void loadAndPrepare (const Bundle& bundle)
    {
        kind = bundle.kind;
        juce::String error;
        plugin = load (bundle, error);
        ASSERT_NE (plugin, nullptr) << error;

        // Where the built library lies in memory, to tell its calls from the host's.
        auto* handle = dlopen (bundle.library, RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE (handle, nullptr) << "the host did not load " << bundle.library;
        pluginLibrary = libraryBase (dlsym (handle, kind == FormatKind::vst3 ? "GetPluginFactory" : "lv2_descriptor"));
        dlclose (handle);
        ASSERT_NE (pluginLibrary, nullptr);

        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (sampleRate, maxBlockSize);
        loadedAt = juce::Time::getMillisecondCounter();

        for (int i = 0; i < corvane::numParameters; ++i)
        {
            const juce::String id = corvane::parameterTable[(size_t) i].id;
            for (auto* parameter : plugin->getParameters())
                if (parameter->getName (64) == id)
                    controls.parameters[(size_t) i] = parameter;
            ASSERT_NE (controls.parameters[(size_t) i], nullptr) << id;
        }
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // The host's side of the parameters, as routines::Routine sets them.
    struct Controls
    {
        void setParameter (int index, float value) { parameters[(size_t) index]->setValue (value); }
        std::array<juce::AudioProcessorParameter*, corvane::numParameters> parameters {};
    };

    // A call on the audio thread counts against the plug-in when it was made in the plug-in's library or in
    // code that the library called. Calls that the host's own code makes without it are the host's: JUCE's
    // hosting code takes a lock for its MIDI list in every block and sizes a channel list in its first.
    bool passesThroughPlugin (const audiothread::Event& event) const
    {
        for (int i = 0; i < event.depth; ++i)
            if (libraryBase (event.frames[(size_t) i]) == pluginLibrary)
                return true;
        return false;
    }

    // A recorded call that the rules forbid: what it was, the function that made it, and its call stack.
    struct Fault
    {
        std::string what, madeIn, stack;
    };

    // The calls that the rules allow, counted. JUCE's wrappers take two locks by design: the processor's
    // callback lock around processBlock, and each parameter's listener lock when the host's automation arrives.
    // The one heap call allowed is a thread's one-time set-up of the plug-in's thread-local storage, on the
    // thread's first use of it (JUCE's VST3 wrapper first uses it when automation first arrives).
    struct Allowed
    {
        long callbackLocks = 0, listenerLocks = 0, threadLocalSetUps = 0;
    };

    // Whether the rules forbid a recorded call of the fixture's audio thread, a new thread in every test.
    std::optional<Fault> faultIn (const audiothread::Event& event)
    {
        if (! passesThroughPlugin (event))
            return std::nullopt;

        std::string what;
        auto madeIn = audiothread::functionAt (event.frames[0]);
        switch (event.call)
        {
            case audiothread::Call::lock:
                madeIn = lockSite (event);
                if (names (madeIn, callbackLockSite (kind)))
                    return ++allowed.callbackLocks, std::nullopt;
                if (names (madeIn, listenerLockSite))
                    return ++allowed.listenerLocks, std::nullopt;
                what = "a lock";
                break;
            case audiothread::Call::allocation:
                if (isThreadLocalSetUp (event) && allowed.threadLocalSetUps == 0)
                    return ++allowed.threadLocalSetUps, std::nullopt;
                what = "an allocation";
                break;
            case audiothread::Call::free:
                what = "a free";
                break;
        }
        return Fault { what, madeIn, audiothread::describe (event) };
    }

    // One host block of noise on the calling thread, processed as JUCE's AudioProcessorPlayer does: under the
    // instance's callback lock, which the watch leaves out since it is the host's. Returns what broke the rules.
    std::vector<Fault> processWatched (int numSamples)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                storage.setSample (channel, i, random.nextFloat() - 0.5f);
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, numSamples);

        {
            const juce::ScopedLock lock (plugin->getCallbackLock());
            const audiothread::Watch watch (log.get());
            plugin->processBlock (block, midi);
        }

        std::vector<Fault> faults;
        for (int i = 0; i < log->size; ++i)
            if (auto fault = faultIn (log->events[(size_t) i]))
                faults.push_back (std::move (*fault));
        if (log->dropped != 0)
            faults.push_back ({ std::to_string (log->dropped) + " calls more than the log holds", "?", "" });
        return faults;
    }

    static std::string describe (const std::vector<Fault>& faults)
    {
        std::string text;
        for (const auto& fault : faults)
            text += fault.what + " made in " + fault.madeIn + ", from:\n" + fault.stack;
        return text;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    FormatKind kind = FormatKind::vst3;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::uint32 loadedAt = 0;
    const void* pluginLibrary = nullptr;
    Controls controls;
    Allowed allowed;
    std::unique_ptr<audiothread::EventLog> log = std::make_unique<audiothread::EventLog>();
    juce::AudioBuffer<float> storage { 2, maxBlockSize };
    juce::MidiBuffer midi;
    juce::Random random { 1 };
};

class WrapperRealtimeTest : public HostedPluginTest, public ::testing::WithParamInterface<Bundle>
{
protected:
    void SetUp() override { loadAndPrepare (GetParam()); }
};

TEST_P (WrapperRealtimeTest, AudioThreadNeitherAllocatesNorTakesALockButJucesOwn)
{
    ASSERT_GT (plugin->getNumPrograms(), 1);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    std::atomic<long> blocksDone { 0 };
    std::atomic<bool> stop { false };

    // The host's audio thread.
    std::string faults;
    int faultyBlocks = 0;
    std::thread audio ([&] {
        for (int n = 0; ! stop.load(); ++n)
        {
            const auto numSamples = blockSizes[n % std::size (blockSizes)];
            if (const auto found = processWatched (numSamples); ! found.empty() && ++faultyBlocks <= 5)
                faults += "block " + std::to_string (n) + " (" + std::to_string (numSamples) + " samples): "
                          + describe (found);
            blocksDone.fetch_add (1);
        }
    });

    // Waits on this thread, the host's message thread, which keeps delivering messages meanwhile.
    const auto waitForBlocks = [&] (long n) {
        const auto target = blocksDone.load() + n;
        while (blocksDone.load() < target)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };

    // Automation from another of the host's threads: every routine in turn, with the other parameters moving,
    // then the host's bypass on and off.
    std::atomic<bool> automationDone { false };
    std::thread automation ([&] {
        const auto waitHere = [&] (long n) {
            const auto target = blocksDone.load() + n;
            while (blocksDone.load() < target)
                std::this_thread::yield();
        };
        juce::Random values (2);
        routines::automate (routines::all(), controls, waitHere, [&] { return values.nextFloat(); });
        bypass->setValue (1.0f);
        waitHere (3);
        bypass->setValue (0.0f);
        waitHere (3);
        automationDone.store (true);
    });
    while (! automationDone.load())
        waitForBlocks (1);
    automation.join();

    // Every program, chosen on the message thread as hosts choose them. The processor ignores program changes
    // for a moment after a state restore, and JUCE's LV2 hosting restores the plug-in's default state when it
    // creates the instance: the programs are chosen once that moment has passed. Each change must reach the
    // processor, whose saved state then names another program.
    while (juce::Time::getMillisecondCounter() - loadedAt <= QuilloryCorvane::programChangeGuardMs)
        waitForBlocks (1);
    std::vector<juce::MemoryBlock> states;
    for (int program = 0; program < plugin->getNumPrograms(); ++program)
    {
        plugin->setCurrentProgram (program);
        waitForBlocks (3);
        plugin->getStateInformation (states.emplace_back());
    }

    stop.store (true);
    audio.join();

    EXPECT_EQ (faultyBlocks, 0) << "the first of them:\n" << faults;

    // The watch saw what it allows, too: the wrapper's callback lock in every block, and automation arriving.
    // Without them the instance did not run the built library: a copy of the plug-in installed in the system's
    // LV2 folder, which JUCE's LV2 hosting reads first, would stand in for it.
    EXPECT_EQ (allowed.callbackLocks, blocksDone.load());
    EXPECT_GT (allowed.listenerLocks, 0);
    for (size_t i = 1; i < states.size(); ++i)
        EXPECT_NE (states[i], states[i - 1]) << "program " << i << " did not reach the processor";
}

const Bundle builtBundles[] = {
    { "VST3", FormatKind::vst3, CORVANE_VST3_BUNDLE, CORVANE_VST3_LIBRARY },
    { "LV2", FormatKind::lv2, CORVANE_LV2_BUNDLE, CORVANE_LV2_LIBRARY },
};

INSTANTIATE_TEST_SUITE_P (Formats, WrapperRealtimeTest, ::testing::ValuesIn (builtBundles),
                          [] (const auto& info) { return std::string (info.param.name); });

// The same VST3 bundle built against JUCE's header as it ships, whose wrapper copies each bus's channel mapping
// by value in every block. The test above must see that: a heap call made by the plug-in's library inside the
// host's processBlock, in every block, named by its call stack.
class WrapperRealtimeSelfCheck : public HostedPluginTest
{
};

TEST_F (WrapperRealtimeSelfCheck, TheWatchSeesTheUnmendedWrapperAllocateInEveryBlock)
{
    loadAndPrepare ({ "VST3 unmended", FormatKind::vst3, CORVANE_UNMENDED_VST3_BUNDLE, CORVANE_UNMENDED_VST3_LIBRARY });
    std::thread audio ([&] {
        for (int n = 0; n < (int) std::size (blockSizes); ++n)
        {
            const auto faults = processWatched (blockSizes[n]);
            for (const auto call : { "an allocation", "a free" })
                EXPECT_TRUE (std::any_of (faults.begin(), faults.end(), [call] (const Fault& fault) {
                    return fault.what == call && names (fault.madeIn, "juce::JuceVST3Component::processAudio<float>");
                })) << "block " << n << " shows no " << call << " in the wrapper; it shows:\n" << describe (faults);
        }
    });
    audio.join();
}
