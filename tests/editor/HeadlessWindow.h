#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window with no display behind it. JUCE routes the mouse events given to it through its own mouse
// source, hit-testing and keyboard focus, as it does for a real window; so a test meets what a user's pointer
// meets, with no display at all. The window always counts as focused, and it paints nothing itself: tests
// render with createComponentSnapshot.
class HeadlessWindow final : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content)
    {
        setBounds (content.getLocalBounds());
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
    }

    ~HeadlessWindow() override { removeAllChildren(); }

    // The pointer comes to position, in the window's (and the content's) coordinates, with buttons held.
    // JUCE's isMouseOver asks the system where the pointer is now, so the window is moved to put position under
    // the pointer, wherever the system has it, and the event comes from there.
    void moveMouse (juce::Point<int> position, juce::ModifierKeys buttons = {})
    {
        const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        setTopLeftPosition (pointer - position);
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), buttons,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    void pressMouse (juce::Point<int> position) { moveMouse (position, juce::ModifierKeys::leftButtonModifier); }

private:
    juce::int64 eventTime = 0;

    class Peer final : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& c, int styleFlags) : juce::ComponentPeer (c, styleFlags) {}

        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return true; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {}; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
    };

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }
};
