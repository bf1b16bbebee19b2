/*
 * Checks the MIDI transposer panel built on the MIDI settings fixture's parameter tree and editor:
 * the children it adds, the centre-note menu, the keyboard key lit for the transposition, the
 * on/off switch binding, the layout and the painting. The panel updates asynchronously, so each
 * test builds a panel and pumps the message loop before it reads what the panel shows. The lit key
 * follows a hidden slider bound to zentra_row1_tp. The menu writes the chosen centre note back to
 * the processor and, when the editor is told, to the settings file.
 */
#include <gtest/gtest.h>

#include "GuiTabTestSupport.h"
#include "LafTestSupport.h"
#include "gui/MidiTranspPanel.h"

using namespace kvz::guitest;

namespace
{
    class MidiTransp : public MidiSettingsFixture
    {
    protected:
        // The new panel is made before the assignment releases the previous one, so each loop
        // round below works on a fresh panel; the returned reference lasts only until the next
        // build.
        MidiTranspPanel& build (int centreNote = 60)
        {
            panel = std::make_unique<MidiTranspPanel> (f.tree(), &editor, centreNote);
            return *panel;
        }

        std::unique_ptr<MidiTranspPanel> panel;
    };
}

TEST_F (MidiTransp, BuildsSwitchKeyboardLabelsAndMenuInOrder)
{
    auto& p = build();

    // Lets the asynchronous centre-note selection land, so the menu already shows C4 for the
    // default centre 60 when the children are compared.
    pumpMessages();
    // Entries are in the order the panel adds its children, each with the strings and look the
    // helper compares.
    expectChildren (p, { { p.transposeOnOffButton.get(), "Midi Transp OnOff", "", &p.stepOnOffButtonLaf, "Midi Transp OnOff" },
                         { &p.keyboard, "", "", nullptr, "" },
                         { &p.titleLabel, "", "", &p.midiTranspLabelLaf, "Midi Transposer" },
                         { &p.centreLabel, "", "", &p.midiTranspLabelLaf, "Center = MidiKey >" },
                         { p.centreNoteMenu.get(), "Midi Transp Midi Note Assign Menu", "miditransp_assignmenu",
                           &p.flatComboBox2Laf, "C4" } });
    EXPECT_TRUE (p.isOpaque());
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_TRUE (p.transposeOnOffButton->getClickingTogglesState());
    // Item id n names octave n-1 and stands for centre note 12·n: id 5 is C4 at 60, id 1 is C0 at
    // 12, id 9 is C8 at 108.
    EXPECT_EQ (itemTexts (*p.centreNoteMenu), "C0=1 C1=2 C2=3 C3=4 C4=5 C5=6 C6=7 C7=8 C8=9");

    // The follower of the transposition is never shown.
    auto& follower = *p.transposeSlider;
    // The slider is never added as a child; its maximum 24 and value 12 are the transposition
    // range and default that the keyboard mirrors.
    EXPECT_EQ (follower.getName(), "TP Child");
    EXPECT_EQ (follower.getComponentID(), "ctrlknob");
    EXPECT_EQ (follower.getParentComponent(), nullptr);
    EXPECT_EQ (follower.getMaximum(), 24.0);
    EXPECT_EQ (follower.getValue(), 12.0);

    auto& kb = p.keyboard;
    // A 0 to 24 range gives one key per transposition value, so raw value t lights key t.
    EXPECT_EQ (kb.getRangeStart(), 0);
    EXPECT_EQ (kb.getRangeEnd(), 24);
    EXPECT_FLOAT_EQ (kb.getBlackNoteLengthProportion(), 0.65f);
    // Both start true so the expectation only passes if the call writes false into each.
    bool self = true, children = true;
    kb.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    EXPECT_EQ (kb.findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId).getARGB(), 0xffcc6699u);
    EXPECT_EQ (kb.findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId).getARGB(), 0x00ddddddu);
    EXPECT_EQ (kb.findColour (juce::MidiKeyboardComponent::whiteNoteColourId).getARGB(), 0xffd1d1d1u);
}

TEST_F (MidiTransp, CentreMenuSelectsTheStoredKeyAndTellsTheEditorOnce)
{
    struct Case { int centre, id; const char* text; int calls; };
    // A note that is not a multiple of 12 within 12 to 108 selects nothing (id 0, empty text) and
    // the editor hears nothing: 61 lies between items, 120 would need id 10, past the last item,
    // and 0 and -12 fall below id 1.
    for (auto c : { Case { 60, 5, "C4", 1 }, Case { 12, 1, "C0", 1 }, Case { 108, 9, "C8", 1 },
                    Case { 0, 0, "", 0 }, Case { 61, 0, "", 0 }, Case { 120, 0, "", 0 }, Case { -12, 0, "", 0 } })
    {
        f.processor.midiTransposeCentreNote = c.centre;
        editor.heard.clear();
        auto& p = build (c.centre);
        EXPECT_TRUE (editor.heard.isEmpty()); // asynchronously, after the window is built

        pumpMessages();
        EXPECT_EQ (p.centreNoteMenu->getSelectedId(), c.id) << c.centre;
        EXPECT_EQ (p.centreNoteMenu->getText(), c.text) << c.centre;
        EXPECT_EQ (editor.heard.size(), c.calls) << c.centre;
        EXPECT_EQ (f.processor.midiTransposeCentreNote.load(), c.centre); // written back unchanged
        if (c.calls > 0)
        {
            // The settings file is checked only in the cases where the editor was told.
            EXPECT_EQ (settingsFileValue ("midisettings_transpassignednote"), c.centre);
        }
    }
}

TEST_F (MidiTransp, KeyboardLightsTheKeyOfTheTransposition)
{
    auto& p = build();
    EXPECT_EQ (litKeys (p.keyboardState), std::vector<int> { 12 }); // the default: none

    struct Case { float raw; int key; };
    // 12.7 lights key 12, so the raw value is cut down to a whole key, not rounded to 13.
    for (auto c : { Case { 24.0f, 24 }, Case { 0.0f, 0 }, Case { 12.7f, 12 }, Case { 19.0f, 19 }, Case { 12.0f, 12 } })
    {
        // The write reaches the panel without a host notification; pumping lets its asynchronous
        // refresh run before the keys are read.
        f.setRawSilently ("zentra_row1_tp", c.raw);
        pumpMessages();
        EXPECT_EQ (litKeys (p.keyboardState), std::vector<int> { c.key }) << c.raw;
    }

    // Whoever moves the transposition: the user on the settings knob, the host, an incoming note.
    f.parameter ("zentra_row1_tp").setValueNotifyingHost (f.parameter ("zentra_row1_tp").convertTo0to1 (3.0f));
    pumpMessages();
    EXPECT_EQ (litKeys (p.keyboardState), std::vector<int> { 3 });

    // The centre key does not move the lit key.
    p.centreNoteMenu->setSelectedId (2);
    // Id 2 selects C1, a centre of 24; the lit key still shows the transposition 3.
    pumpMessages();
    EXPECT_EQ (litKeys (p.keyboardState), std::vector<int> { 3 });
}

TEST_F (MidiTransp, OpensWithTheKeyLitAtEveryTransposition)
{
    // A fresh panel per value shows that the lit key is set when the panel is built, at both range
    // ends 0 and 24 as well.
    for (auto raw : { 0.0f, 7.0f, 24.0f })
    {
        f.setRawSilently ("zentra_row1_tp", raw);
        auto& p = build();
        pumpMessages();
        EXPECT_EQ (litKeys (p.keyboardState), std::vector<int> { (int) raw }) << raw;
    }
}

TEST_F (MidiTransp, ReactsOnlyToItsOwnFollower)
{
    auto& p = build();
    pumpMessages();

    // Carries the follower's name but another component id and is a different object; the panel
    // must not schedule an update for it.
    juce::Slider stranger ("TP Child");
    stranger.setComponentID ("other");
    p.sliderValueChanged (&stranger);
    EXPECT_FALSE (p.isUpdatePending());

    p.sliderValueChanged (p.transposeSlider.get());
    EXPECT_TRUE (p.isUpdatePending());
}

TEST_F (MidiTransp, SwitchIsBoundToMidiTransposition)
{
    auto& p = build();
    auto& button = *p.transposeOnOffButton;
    // The switch starts unlit while the parameter holds its raw value 0.
    EXPECT_FALSE (button.getToggleState());

    HostNotificationRecorder host (f.parameter ("zentra_midi_miditransp"));
    button.triggerClick();
    pumpMessages();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (f.raw ("zentra_midi_miditransp"), 1.0f);
    // One click gives the host one gesture with exactly its one value inside.
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.valuesInsideGesture, 1);

    // No message pumping follows, so the toggle state follows the silent write synchronously.
    f.setRawSilently ("zentra_midi_miditransp", 0.0f);
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (MidiTransp, LaysOutTheWorkedExamples)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> button, title, centre, menu;
        float keyWidth;
        juce::Rectangle<int> keyboard;
    };
    // In each row the key width is the keyboard width over the 15 white keys of the 0 to 24 range,
    // rounded down: 376/15 gives 25, 316/15 gives 21 and 286/15 gives 19. The four controls of the
    // top row share one y and one height.
    const Case cases[] = {
        { 400, 100, { 4, 2, 52, 22 }, { 62, 2, 130, 22 }, { 200, 2, 140, 22 }, { 346, 2, 50, 22 }, 25.0f, { 12, 32, 376, 63 } },
        { 340, 120, { 3, 2, 44, 26 }, { 52, 2, 111, 26 }, { 170, 2, 119, 26 }, { 294, 2, 43, 26 }, 21.0f, { 12, 38, 316, 76 } },
        // Its size in the MIDI tab of the default window.
        { 304, 84, { 3, 2, 40, 18 }, { 47, 2, 99, 18 }, { 152, 2, 106, 18 }, { 263, 2, 38, 18 }, 19.0f, { 9, 27, 286, 53 } },
    };

    auto& p = build();
    for (const auto& c : cases)
    {
        p.setSize (c.w, c.h);
        SCOPED_TRACE (c.w);
        EXPECT_EQ (p.transposeOnOffButton->getBounds(), c.button);
        EXPECT_EQ (p.titleLabel.getBounds(), c.title);
        EXPECT_EQ (p.centreLabel.getBounds(), c.centre);
        EXPECT_EQ (p.centreNoteMenu->getBounds(), c.menu);
        EXPECT_EQ (p.keyboard.getKeyWidth(), c.keyWidth);
        EXPECT_EQ (p.keyboard.getBounds(), c.keyboard);
    }
}

TEST_F (MidiTransp, NarrowPanelKeepsTheKeyboardInsideTheMenuRow)
{
    auto& p = build();
    p.setSize (10, 40); // key width 1: 16 pixels of keys would pass the right edge at 10
    EXPECT_EQ (p.keyboard.getKeyWidth(), 1.0f);
    // The keyboard is held to the panel's full width 10 at x 0 instead of running past the right
    // edge.
    EXPECT_EQ (p.keyboard.getWidth(), 10);
    EXPECT_EQ (p.keyboard.getX(), 0);

    expectNoNegativeSizes (p, { { 3, 2 }, { 0, 0 } });
}

TEST_F (MidiTransp, PaintsThePanelBackground)
{
    EditorDefaultLook look;
    auto& p = build();
    p.setSize (400, 100);
    const auto image = kvz::laftest::paintComponent (p);
    // One pixel near the top-left corner and the last pixel at the bottom-right both carry the
    // background colour, so the panel fills its whole area.
    EXPECT_EQ (kvz::laftest::argbAt (image, 1, 1), 0xffd1d1d1u);
    EXPECT_EQ (kvz::laftest::argbAt (image, 399, 99), 0xffd1d1d1u);
    // Counts pixels in the key-down overlay colour expected above; the default transposition 12
    // keeps key 12 lit.
    EXPECT_GT (kvz::laftest::countPixels (image, p.keyboard.getBounds(), 0xffcc6699), 0); // key 12 lit
}
