/*
 * Drives the plug-in's editor without a user and checks its layout, its pixels and what it tells
 * the host. Values set on the processor reach the editor when a test delivers the change message
 * by hand; mouse, text and menu actions go the other way, through the editor to the processor, and
 * a listener records the resulting host calls in order. One fixture owns processor, editor and
 * recorder, table-driven fixtures run the menus through it, and a windowed one adds pointer and
 * focus routing. Painting is checked by comparing snapshots with the background picture or with
 * each other.
 */
#include "editor/QuilloryCorvaneEditor.h"

#include "CorvaneResources.h"
#include "GuiTest.h"
#include "HeadlessWindow.h"
#include "processor/QuilloryCorvane.h"

#include <cmath>

namespace
{
// What the host hears of the editor: gesture begins and ends and value changes, in order.
struct HostEvent
{
    char kind; // 'b'egin, 'v'alue, 'e'nd
    int index;
    // Counts for 'v' only; begins and ends are recorded with 0.
    float value;

    bool operator== (const HostEvent& other) const
    {
        // Values are compared exactly, so an expected value has to be computed with the same
        // rounding as the one sent.
        return kind == other.kind && index == other.index && (kind != 'v' || value == other.value);
    }
};

// GoogleTest prints events through this when a check fails: a value change reads like
// "v5=0.331658", a gesture begin like "b5".
std::ostream& operator<< (std::ostream& os, const HostEvent& e)
{
    return os << e.kind << e.index << (e.kind == 'v' ? "=" + std::to_string (e.value) : "");
}

struct HostRecorder final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ 'v', index, value });
    }
    // Pure virtual in JUCE, so it has to be defined; changes of this kind are not recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'b', index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'e', index, 0.0f });
    }

    // Grows over the whole test, so a test with several actions clears it between them.
    std::vector<HostEvent> events;
};

// A mouse event on c at position, with the left button held unless buttons says otherwise.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                          juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    // The one time serves as both event and press time, and the event counts as a drag as soon as
    // the position differs from where the button went down.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             buttons,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             downPosition,
             now,
             1,
             position != downPosition };
}

// Members are built in the order written: the processor, the editor made from it, then the
// recorder. The recorder is attached last, so nothing that happens while the editor is built is in
// its list.
class EditorTest : public GuiTest
{
protected:
    QuilloryCorvane processor;
    // Null if createEditor makes another type of editor, which the first test asserts against.
    std::unique_ptr<QuilloryCorvaneEditor> editor { dynamic_cast<QuilloryCorvaneEditor*> (processor.createEditor()) };
    HostRecorder host;

    EditorTest() { processor.addListener (&host); }
    ~EditorTest() override
    {
        // The editor goes while its processor still lives. The recorder must be detached here,
        // because members are destroyed in reverse order and it would be gone before the processor
        // that points to it.
        editor.reset();
        processor.removeListener (&host);
    }

    // Looks through the editor's direct children only and needs both type and name to match. A
    // missing child throws, which fails the test with the name in the message instead of crashing
    // on a null pointer.
    template <typename ComponentType>
    ComponentType& child (const juce::String& name)
    {
        for (auto* c : editor->getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (c); typed != nullptr && c->getName() == name)
                return *typed;

        throw std::runtime_error ("no child " + name.toStdString());
    }

    // A knob's component name is its parameter index in decimal: knob (5) is the low cut.
    QuillorySlider& knob (int index) { return child<QuillorySlider> (juce::String (index)); }
    juce::ComboBox& box (const char* name) { return child<juce::ComboBox> (name); }

    // A processor change reaches the editor as a change message, as from a host's automation.
    void setFromHost (int index, float value)
    {
        // Tests that check the recorder after this expect it to be empty: neither the call nor the
        // editor's update may look like a user's edit.
        processor.setParameter (index, value);
        deliverChangeMessage();
    }

    void deliverChangeMessage()
    {
        processor.dispatchPendingChangeMessage();
        // Calls the change listeners at once if a message is pending, so the tests need no running
        // message loop.
        processor.dispatchPendingMessages();
    }

    // At scale 1 a pixel of the image has the same coordinates as the point in the editor.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};
} // namespace

TEST_F (EditorTest, BuildsTheWindowAt694By275WithNamedChildren)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 694);
    EXPECT_EQ (editor->getHeight(), 275);
    EXPECT_EQ (editor->getNumChildComponents(), 24);

    const char* captions[] = { "mix", "shift", "feedback", "diffusion", "size", "low cut", "high cut", "mod rate", "mod depth" };
    juce::StringArray labelTexts;

    // Labels are collected in child order, so the checks below also require the nine captions to
    // come first, in parameter order, with the reverb mode's label right after them.
    for (auto* c : editor->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
        {
            EXPECT_EQ (label->getName(), "hint");
            labelTexts.add (label->getText());
        }

    for (int i = 0; i < 9; ++i)
    {
        // A StringArray gives an empty string for an index past its end, so a missing label fails
        // here rather than reading out of bounds.
        EXPECT_EQ (labelTexts[i], captions[i]);
        EXPECT_EQ (knob (i).getBounds(), juce::Rectangle<int> (10 + 75 * i, 95, 65, 85));
        EXPECT_TRUE (knob (i).getTooltip().startsWith (juce::String (captions[i]) + ": "));
    }

    EXPECT_EQ (labelTexts[9], "reverb mode: ");
    EXPECT_EQ (knob (3).getTooltip(), "diffusion: controls the initial echo density \nset diffusion to 0.618 for backwards reverb");
    EXPECT_EQ (box ("pitchModeComboBox").getBounds(), juce::Rectangle<int> (350, 195, 130, 20));
    EXPECT_EQ (box ("colorModeComboBox").getNumItems(), 2);
}

TEST_F (EditorTest, KnobsShowTheProcessorsValuesInTheirOwnUnits)
{
    setFromHost (corvane::Parameter::lowCut, 0.3333f);
    setFromHost (corvane::Parameter::shift, 0.5f);
    setFromHost (corvane::Parameter::diffusion, 1.0f);
    // 0.3333 of the way from 10 to 2000 is 673.267, which the knob shows as 670. The shift's
    // middle is 0, and the top of the diffusion is 0.99, not 1.
    EXPECT_DOUBLE_EQ (knob (5).getValue(), 670.0);
    EXPECT_DOUBLE_EQ (knob (1).getValue(), 0.0);
    EXPECT_DOUBLE_EQ (knob (3).getValue(), 0.99);

    for (int i = 0; i < 9; ++i)
    {
        // The slider holds its limits as doubles; narrowing them to float lets one like 0.99,
        // which float cannot hold exactly, equal the table's entry.
        EXPECT_EQ ((float) knob (i).getMinimum(), corvane::parameterTable[(size_t) i].minValue) << i;
        EXPECT_EQ ((float) knob (i).getMaximum(), corvane::parameterTable[(size_t) i].maxValue) << i;
    }

    // The mod-rate knob names the rate the engine runs: its default, normalized 0.1, is 0.5 Hz.
    setFromHost (corvane::Parameter::modRate, 0.1f);
    EXPECT_DOUBLE_EQ (knob (7).getValue(), 0.5);
    setFromHost (corvane::Parameter::modRate, 0.0f);
    EXPECT_DOUBLE_EQ (knob (7).getValue(), 0.0);
    EXPECT_TRUE (host.events.empty()); // following the processor sends nothing back
}

namespace
{
struct MenuCase
{
    const char* box;
    int parameter;
    float value;
    int shownId; // the item of the mode the engine plays for the value
};

class MenuSelection : public EditorTest, public ::testing::WithParamInterface<MenuCase>
{
};
} // namespace

// The menu always names the mode the engine runs, on the band edges and between them.
TEST_P (MenuSelection, ShowsTheModeTheEnginePlays)
{
    const auto& c = GetParam();
    setFromHost (c.parameter, c.value);

    // The box and the engine's own mapping are each compared with the table, so the two cannot
    // drift apart together unnoticed. Item ids are the mode index plus one, since JUCE keeps id 0
    // for no selection.
    EXPECT_EQ (box (c.box).getSelectedId(), c.shownId);
    const auto numModes = corvane::parameterTable[(size_t) c.parameter].numModes;
    EXPECT_EQ (corvane::modeIndexForValue (c.value, numModes) + 1, c.shownId) << "the engine plays another mode";
    EXPECT_TRUE (host.events.empty());
}

// A band includes its upper edge. With five pitch modes 0.2 still shows item 1 and 0.3 shows item
// 2; with four reverb modes 0.25 shows item 1 and the very next float item 2. The value 0 belongs
// to the first item.
INSTANTIATE_TEST_SUITE_P (
    Modes, MenuSelection,
    ::testing::Values (MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 0.0f, 1 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 0.2f, 1 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 0.3f, 2 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 1.0f / 3.0f, 2 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 0.4f, 2 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 0.6f, 3 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 2.0f / 3.0f, 4 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 0.8f, 4 },
                       MenuCase { "pitchModeComboBox", corvane::Parameter::shiftMode, 1.0f, 5 },
                       MenuCase { "reverbModeComboBox", corvane::Parameter::reverbMode, 0.25f, 1 },
                       MenuCase { "reverbModeComboBox", corvane::Parameter::reverbMode, std::nextafter (0.25f, 1.0f), 2 },
                       MenuCase { "reverbModeComboBox", corvane::Parameter::reverbMode, 1.0f, 4 },
                       MenuCase { "colorModeComboBox", corvane::Parameter::colorMode, 0.5f, 1 },
                       MenuCase { "colorModeComboBox", corvane::Parameter::colorMode, 0.75f, 2 }),
    [] (const auto& info) {
        // Gives names like "pitch_3". The index keeps them unique, as GoogleTest requires, because
        // several cases share a box.
        const std::string box = info.param.box;
        return box.substr (0, box.find ("Mode")) + "_" + std::to_string (info.index);
    });

namespace
{
struct ChoiceCase
{
    const char* box;
    int parameter;
    int id;
    // The id divided by the number of items: item 3 of 4 sends 0.75, item 2 of 5 sends 0.4.
    float sent;
};

class MenuChoice : public EditorTest, public ::testing::WithParamInterface<ChoiceCase>
{
};
} // namespace

// A menu choice is one gesture around one value, the top of the mode's band, which the engine and the menu
// both read back as the chosen mode.
TEST_P (MenuChoice, SendsTheItemsValueInsideOneGesture)
{
    const auto& c = GetParam();
    auto& menu = box (c.box);
    // A ComboBox sends nothing when the item chosen is already selected. Item 1 therefore starts
    // from the last item and the others from the first.
    setFromHost (c.parameter, c.id == 1 ? 1.0f : 0.0f); // another mode than the one chosen
    // The synchronous notification has run its whole course when this returns, so the events can
    // be checked straight away.
    menu.setSelectedId (c.id, juce::sendNotificationSync);

    const std::vector<HostEvent> expected { { 'b', c.parameter, 0.0f }, { 'v', c.parameter, c.sent }, { 'e', c.parameter, 0.0f } };
    EXPECT_EQ (host.events, expected);
    EXPECT_EQ (processor.getParameter (c.parameter), c.sent);

    // The choice changed the processor, which in turn updates the editor. That update must keep
    // the item and add no fourth event, or the editor would be echoing its own change.
    deliverChangeMessage();
    EXPECT_EQ (menu.getSelectedId(), c.id);
    EXPECT_EQ (host.events.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P (Items, MenuChoice,
                          ::testing::Values (ChoiceCase { "reverbModeComboBox", 9, 1, 0.25f },
                                             ChoiceCase { "reverbModeComboBox", 9, 2, 0.5f },
                                             ChoiceCase { "reverbModeComboBox", 9, 3, 0.75f },
                                             ChoiceCase { "reverbModeComboBox", 9, 4, 1.0f },
                                             ChoiceCase { "pitchModeComboBox", 10, 1, 0.2f },
                                             ChoiceCase { "pitchModeComboBox", 10, 2, 0.4f },
                                             ChoiceCase { "pitchModeComboBox", 10, 3, 0.6f },
                                             ChoiceCase { "pitchModeComboBox", 10, 4, 0.8f },
                                             ChoiceCase { "pitchModeComboBox", 10, 5, 1.0f },
                                             ChoiceCase { "colorModeComboBox", 11, 1, 0.5f },
                                             ChoiceCase { "colorModeComboBox", 11, 2, 1.0f }),
                          [] (const auto& info) {
                              // Gives names like "reverb3"; box and id together are unique in this
                              // table.
                              const std::string box = info.param.box;
                              return box.substr (0, box.find ("Mode")) + std::to_string (info.param.id);
                          });

TEST_F (EditorTest, AKnobDragIsOneGestureAroundItsValueChanges)
{
    auto& lowCut = knob (5);
    // The centre of the knob's disc, in the knob's own coordinates.
    const juce::Point<float> start { 32.0f, 32.0f };
    lowCut.mouseDown (mouseAt (lowCut, start, start));
    lowCut.mouseDrag (mouseAt (lowCut, { 32.0f, 12.0f }, start));
    // Beyond the knob's top edge: the drag goes on, since the events are handed straight to the
    // slider.
    lowCut.mouseDrag (mouseAt (lowCut, { 32.0f, -20.0f }, start));
    lowCut.mouseUp (mouseAt (lowCut, { 32.0f, -20.0f }, start));

    // A begin, at least one value and an end; fewer would make the index arithmetic below wrong.
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front(), (HostEvent { 'b', 5, 0.0f }));
    EXPECT_EQ (host.events.back(), (HostEvent { 'e', 5, 0.0f }));

    // Everything between the first and last event must be a value, so a second gesture nested or
    // following inside the drag fails here.
    for (size_t i = 1; i + 1 < host.events.size(); ++i)
        EXPECT_EQ (host.events[i].kind, 'v') << host.events[i];

    // The knob's value mapped back to 0..1 in double and narrowed once, which has to match the
    // sent float exactly. A knob at 670, for example, sends 660 / 1990, about 0.3317.
    const auto sent = (float) ((lowCut.getValue() - 10.0) / 1990.0);
    EXPECT_GT (lowCut.getValue(), 10.0);
    // The event just before the closing end is the last value sent, so it must be the one the knob
    // rests on.
    EXPECT_EQ (host.events[host.events.size() - 2].value, sent);
    EXPECT_EQ (processor.getParameter (5), sent);
}

// JUCE's slider wraps a typed value and a wheel step in a drag notification, so the host gets a whole gesture.
TEST_F (EditorTest, ATypedValueAndAWheelStepAreEachOneGesture)
{
    auto& lowCut = knob (5);
    juce::Label* valueBox = nullptr;

    // The slider's value box is an ordinary Label among its children.
    for (auto* c : lowCut.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            valueBox = label;

    ASSERT_NE (valueBox, nullptr);
    // Setting the text with a notification takes the same path as a user finishing an edit in the
    // box.
    valueBox->setText ("670", juce::sendNotificationSync);

    // Worked out in float, this may differ in the last bit from the value sent, so it is only used
    // with a tolerance; the exact comparison below divides in double first.
    const auto typed = (670.0f - 10.0f) / 1990.0f;
    std::vector<HostEvent> expected { { 'b', 5, 0.0f }, { 'v', 5, (float) (660.0 / 1990.0) }, { 'e', 5, 0.0f } };
    EXPECT_EQ (host.events, expected);
    EXPECT_NEAR (processor.getParameter (5), typed, 1e-7f);

    // From here on only the wheel step counts.
    host.events.clear();
    const juce::Point<float> over { 32.0f, 32.0f };
    // The empty modifiers matter: a JUCE slider ignores the wheel while a mouse button is down.
    lowCut.mouseWheelMove (mouseAt (lowCut, over, over, {}), juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });

    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0], (HostEvent { 'b', 5, 0.0f }));
    EXPECT_EQ (host.events[1].kind, 'v');
    EXPECT_GT (host.events[1].value, typed);
    EXPECT_EQ (host.events[2], (HostEvent { 'e', 5, 0.0f }));
}

TEST_F (EditorTest, RestoredSizeIsAppliedWithinLimits)
{
    struct SizeCase
    {
        int width, height, expectedWidth, expectedHeight;
    };

    // Width and height are limited separately: 100000 by -5 becomes 4096 by 275. The cases run on
    // one editor, so 100 by 100 has to shrink it from 800 by 400 to the minimum, not just leave it
    // alone.
    for (const auto& c : { SizeCase { 800, 400, 800, 400 }, SizeCase { 100, 100, 694, 275 },
                           SizeCase { 100000, -5, 4096, 275 }, SizeCase { 694, 275, 694, 275 } })
    {
        processor.uiWidth = c.width;
        processor.uiHeight = c.height;
        // Sent synchronously, so the editor has its new size before the next line.
        processor.sendSynchronousChangeMessage();
        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ (editor->getHeight(), c.expectedHeight) << c.height;
    }
}

TEST_F (EditorTest, ANewEditorStartsAtTheDefaultSizeWhateverIsStored)
{
    processor.uiWidth = 900;
    processor.uiHeight = 500;
    // No change message follows, and that message is what brings a stored size to the editor in
    // the test above.
    QuilloryCorvaneEditor second { processor };
    EXPECT_EQ (second.getWidth(), 694);
    EXPECT_EQ (second.getHeight(), 275);
}

namespace
{
// The colour that results from painting top, with its alpha, on bottom.
juce::Colour over (juce::Colour top, juce::Colour bottom) { return bottom.overlaidWith (top); }

// Compares red, green and blue, each from 0 to 255, and leaves alpha out; the messages show both
// whole colours.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

// Decoded from the resource independently of the editor, as the reference for what lies under the
// controls.
juce::Image background()
{
    return juce::ImageFileFormat::loadFrom (CorvaneResources::background_png, (size_t) CorvaneResources::background_pngSize);
}
} // namespace

// Each disc is black at its knob's alpha over the picture; each pointer white at alpha 179 over the disc.
TEST_F (EditorTest, SnapshotShowsTheDiscsAndPointersAtTheirAlphas)
{
    const juce::uint8 discAlphas[] = { 255, 238, 220, 202, 184, 166, 148, 130, 112 };

    // At 0.5 the pointers point away from the disc centres sampled below, and all nine values go
    // out before the one change message.
    for (int i = 0; i < 9; ++i)
        processor.setParameter (i, 0.5f);

    deliverChangeMessage();
    const auto image = snapshot();
    const auto picture = background();

    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (i);
        // Knob i starts at 10 + 75 * i, 95 and its disc's centre lies 32 pixels in from the left
        // and the top, hence 42 and 127.
        const int centreX = 42 + 75 * i, centreY = 127;
        const auto disc = over (juce::Colours::black.withAlpha (discAlphas[i]), picture.getPixelAt (centreX, centreY));
        // Two steps of tolerance per channel leave room for rounding in the blending.
        expectNear (image.getPixelAt (centreX, centreY), disc, 2);

        // At value 0.5 the pointer stands straight up, 21 to 30 pixels above the centre.
        const auto pointerY = centreY - 25;
        // The picture is read again at this height because its colour may differ from that at the
        // centre; the expected pixel is then built in painting order, picture, disc, pointer.
        const auto discThere = over (juce::Colours::black.withAlpha (discAlphas[i]), picture.getPixelAt (centreX, pointerY));
        expectNear (image.getPixelAt (centreX, pointerY), over (juce::Colours::white.withAlpha ((juce::uint8) 179), discThere), 2);
    }
}

TEST_F (EditorTest, SnapshotShowsTheVersionInWhiteAndThePictureBelowTheControls)
{
    const auto image = snapshot();
    const auto picture = background();
    int whitePixels = 0;

    // Counting nearly white pixels shows that text is there without tying the test to the exact
    // shapes a font renderer draws.
    for (int y = 235; y < 265; ++y)
        for (int x = 544; x < 664; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getRed() > 245 && p.getGreen() > 245 && p.getBlue() > 245)
                ++whitePixels;

    EXPECT_GT (whitePixels, 40);

    // Right-aligned at the bottom: no ink in the area's left quarter or top third.
    for (int y = 235; y < 245; ++y)
        for (int x = 544; x < 664; ++x)
            expectNear (image.getPixelAt (x, y), picture.getPixelAt (x, y), 0);

    // Columns 0 and 5 lie left of the first knob, which starts at 10, and 690 lies right of the
    // last, which ends at 675. Nothing may be painted over the picture there, so no tolerance is
    // given.
    for (int y : { 0, 10, 60, 225, 270, 274 })
        for (int x : { 0, 5, 690 })
            expectNear (image.getPixelAt (x, y), picture.getPixelAt (x, y), 0);
}

TEST_F (EditorTest, RowsBelowThePictureShowTheWindowColourAfterATallerRestore)
{
    processor.uiHeight = 380;
    processor.sendSynchronousChangeMessage();
    // The rows read below exist only if the new height was applied, so the test stops here
    // otherwise.
    ASSERT_EQ (editor->getHeight(), 380);

    const auto image = snapshot();
    const auto picture = background();

    for (int x : { 0, 300, 693 })
    {
        // Row 299 is the last that shows the picture; from row 300 the plain window colour takes
        // over, down to the last row, 379.
        expectNear (image.getPixelAt (x, 299), picture.getPixelAt (x, 299), 0);
        EXPECT_EQ (image.getPixelAt (x, 300).getARGB(), 0xff466fb7u);
        EXPECT_EQ (image.getPixelAt (x, 379).getARGB(), 0xff466fb7u);
    }
}

TEST_F (EditorTest, TheLookAndFeelIsSharedAndFreedWithTheLastEditor)
{
    auto& shared = juce::LookAndFeel::getDefaultLookAndFeel();
    // The fixture's editor already holds the shared object at this point.
    ASSERT_NE (dynamic_cast<QuilloryCorvaneLookAndFeel*> (&shared), nullptr);
    {
        QuilloryCorvane otherProcessor;
        // Declared after its processor, so the editor is destroyed first when the block ends.
        std::unique_ptr<juce::AudioProcessorEditor> other { otherProcessor.createEditor() };
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &shared);
        EXPECT_EQ (SharedLookAndFeel::holderCount(), 2);
    }
    // One of two holders has gone; the object must survive for the fixture's editor.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &shared);

    // The last holder goes, and the reference shared must not be used after this. The check below
    // therefore looks at the type of the current default and not at an address. The fixture's
    // destructor can reset the empty pointer again without effect.
    editor.reset();
    EXPECT_EQ (SharedLookAndFeel::holderCount(), 0);
    EXPECT_EQ (dynamic_cast<QuilloryCorvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

namespace
{
// The editor in a window, where the pointer and the keyboard focus reach it as they reach a user's.
class EditorWindowTest : public EditorTest
{
protected:
    // A member of the derived fixture: it is built once the editor exists and destroyed before the
    // base destructor frees the editor it refers to.
    HeadlessWindow window { *editor };

    static constexpr const char* boxNames[] = { "reverbModeComboBox", "pitchModeComboBox", "colorModeComboBox" };

    // The hint line's rows below the mode row, left of the version line.
    juce::Image hintLine() { return snapshot().getClippedImage ({ 20, 220, 520, 45 }); }
    // Each call takes a new snapshot, so an image kept earlier does not change with the editor.
    // The bounds are relative to the parent, so c has to be a direct child of the editor.
    juce::Image areaOf (juce::Component& c) { return snapshot().getClippedImage (c.getBounds()); }

    // A box's text label covers all of it but the strip with the arrow at its right edge.
    static juce::Point<int> overText (juce::ComboBox& menu)
    {
        // The label's bounds are relative to the box; adding the box's position turns the point
        // into editor coordinates, which the window's mouse calls take.
        return menu.getChildComponent (0)->getBounds().getCentre() + menu.getPosition();
    }

    static juce::Point<int> overArrow (juce::ComboBox& menu)
    {
        return { menu.getRight() - 4, menu.getBounds().getCentreY() };
    }
};

// Goes over a's area and counts pixels that differ in any way, so both images should have the same
// size.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}
} // namespace

// A menu's hint shows wherever the mouse is over the menu, its text included; leaving it clears the line.
TEST_F (EditorWindowTest, EachMenuShowsItsHintOverItsTextAndItsArrow)
{
    // Beside and below the controls, where no hint belongs; the picture taken here is the cleared
    // line that later ones are compared with.
    const juce::Point<int> emptyPlace { 5, 270 };
    window.moveMouse (emptyPlace);
    const auto noHint = hintLine();
    std::vector<juce::Image> hints;

    for (auto* name : boxNames)
    {
        SCOPED_TRACE (name);
        auto& menu = box (name);
        // The two points must hit different components, the label and the box itself, or the
        // checks below would test the same case twice.
        ASSERT_EQ (editor->getComponentAt (overText (menu)), menu.getChildComponent (0));
        ASSERT_EQ (editor->getComponentAt (overArrow (menu)), &menu);

        window.moveMouse (overArrow (menu));
        hints.push_back (hintLine());
        // More than 100 pixels means a line of text, not a stray difference.
        EXPECT_GT (differingPixels (hints.back(), noHint), 100);

        window.moveMouse (overText (menu));
        EXPECT_EQ (differingPixels (hintLine(), hints.back()), 0);

        window.moveMouse (emptyPlace);
        EXPECT_EQ (differingPixels (hintLine(), noHint), 0);
    }

    // Without these, one hint shared by all three menus would pass.
    EXPECT_GT (differingPixels (hints[0], hints[1]), 0);
    EXPECT_GT (differingPixels (hints[1], hints[2]), 0);
    EXPECT_GT (differingPixels (hints[0], hints[2]), 0);
}

// A knob's hint shows over its disc only: its value box below does not count as the knob.
TEST_F (EditorWindowTest, AKnobShowsItsHintOverItsDiscButNotOverItsValueBox)
{
    window.moveMouse ({ 5, 270 });
    const auto noHint = hintLine();

    // The first, the middle and the last knob stand for the row.
    for (int i : { 0, 4, 8 })
    {
        SCOPED_TRACE (i);
        const auto bounds = knob (i).getBounds();
        window.moveMouse ({ bounds.getCentreX(), bounds.getY() + 32 });
        EXPECT_GT (differingPixels (hintLine(), noHint), 100);

        const juce::Point<int> overValue { bounds.getCentreX(), bounds.getBottom() - 10 };
        // Makes sure that the point is on a component other than the knob, so that the empty hint
        // line says something about the value box.
        ASSERT_NE (editor->getComponentAt (overValue), &knob (i));
        window.moveMouse (overValue);
        EXPECT_EQ (differingPixels (hintLine(), noHint), 0);
    }
}

// The mode boxes show only their text: no focus outline once a menu has closed and the box keeps the keyboard
// focus, and no shade while the mouse button is held on them.
TEST_F (EditorWindowTest, ModeBoxesDrawNothingWhenFocusedOrPressed)
{
    for (auto* name : boxNames)
    {
        SCOPED_TRACE (name);
        auto& menu = box (name);
        // The mouse is already over the text when the resting picture is taken, so any later
        // difference comes from focus or the button and not from hovering.
        window.moveMouse (overText (menu));
        const auto resting = areaOf (menu);

        menu.grabKeyboardFocus();
        // Without the focus actually gained, identical pictures would prove nothing.
        ASSERT_TRUE (menu.hasKeyboardFocus (false));
        EXPECT_EQ (differingPixels (areaOf (menu), resting), 0) << "focused";

        window.pressMouse (overText (menu));
        // Asked with children included, because the press lands on the label inside the box.
        ASSERT_TRUE (menu.isMouseButtonDown (true));
        EXPECT_EQ (differingPixels (areaOf (menu), resting), 0) << "pressed";

        // Released without dispatching messages, so the menu that the press asked for never opens.
        window.moveMouse (overText (menu));
        // The next box's resting picture has to be taken with no focus left over from this one.
        menu.giveAwayKeyboardFocus();
    }
}
