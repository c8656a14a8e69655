// Some hosts (LV2 ones on Linux) create and destroy the processor on their own thread while JUCE's message thread
// runs the timers. Here the test's main thread stands for the host's, and a thread of its own runs JUCE's message
// loop as the plug-in wrappers do; with the sanitizers, anything that reaches a destroyed processor shows.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "processor/QuilloryCorvane.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
    using namespace std::chrono_literals;

    // JUCE's message loop on a thread of its own, from construction to destruction.
    class MessageThread
    {
    public:
        MessageThread()
        {
            juce::WaitableEvent running;
            thread = std::thread ([&running] {
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
                running.signal();
                juce::MessageManager::getInstance()->runDispatchLoop();
            });
            running.wait();
        }

        ~MessageThread()
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            thread.join();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        }

        // Runs a function on the message thread and returns once it has run there.
        static void call (std::function<void()> function)
        {
            juce::WaitableEvent done;
            juce::MessageManager::callAsync ([&] {
                function();
                done.signal();
            });
            done.wait();
        }

    private:
        std::thread thread;
    };

    // Waits, for a bounded time, until a flag is set; false if it never was.
    bool waitFor (const std::atomic<bool>& flag)
    {
        for (int i = 0; i < 10000 && ! flag.load(); ++i)
            std::this_thread::sleep_for (1ms);
        return flag.load();
    }

    // Holds a change message up the way a busy editor would, and then reads the processor: it says it has begun,
    // waits until the host is about to destroy the processor, and waits a little longer before it reads.
    struct SlowListener final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            begun.store (true);
            waitFor (hostDestroys);
            std::this_thread::sleep_for (20ms); // ample time for a destructor that would not wait to finish
            valueRead.store (static_cast<QuilloryCorvane*> (source)->getParameter (1));
        }

        std::atomic<bool> begun { false }, hostDestroys { false };
        std::atomic<float> valueRead { -1.0f };
    };
} // namespace

TEST (ProcessorLifetime, DestroyingOffTheMessageThreadWaitsForATimerCallbackUnderWay)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const MessageThread messageThread;

    for (const float value : { 0.25f, 0.75f, 0.5f })
    {
        SlowListener listener;
        auto processor = std::make_unique<QuilloryCorvane>();
        MessageThread::call ([&] { processor->addChangeListener (&listener); });

        processor->setParameter (1, value); // the timer delivers the change message on the message thread
        ASSERT_TRUE (waitFor (listener.begun)) << "no change message came";
        listener.hostDestroys.store (true);
        processor.reset();

        EXPECT_EQ (listener.valueRead.load(), value) << "the callback ended after the processor";
    }

    // Without a callback under way, and without ever reaching one, the timers go with the message thread's
    // next messages.
    for (int n = 0; n < 10; ++n)
        QuilloryCorvane().setParameter (n, 0.125f);
}
