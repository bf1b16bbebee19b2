/*
 * Checks the MIDI settings tab: a channel knob, a channel lock, a base-note menu and the transpose
 * and retrigger sub-panels. `open` writes the centre, retrigger and base notes into the processor,
 * clears the editor's record and builds a fresh tab. The tab gets the centre and base notes as
 * copies and the retrigger notes as a pointer into the processor's array. The tests check the
 * child order and looks, the knob's whole-channel values and host gestures, and the lock's link to
 * its parameter. They also check what each menu shows for a stored note, which notifications
 * arrive after `pumpMessages`, where a choice is stored, and the layout and background at
 * 1252×170.
 */
#include <gtest/gtest.h>

#include "GuiTabTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_MidiSettingPanel.h"

using namespace kvz::guitest;

namespace
{
    class MidiSettingTab : public MidiSettingsFixture
    {
    protected:
        /** Built as the mode panel builds it when the window opens. */
        KvZENTRA_MidiSettingPanel& open (int centreNote = 60, int retriggerNote = -1, int baseNote = 36)
        {
            auto& p = f.processor;
            p.midiTransposeCentreNote = centreNote;
            p.retriggerNotes[0] = retriggerNote;
            p.baseMidiNote = baseNote;
            editor.heard.clear();
            // The centre and base notes are read with `load()`, so the tab holds plain copies. The
            // retrigger notes go by pointer, so the sub-panel writes its choice back into the
            // processor.
            tab = std::make_unique<KvZENTRA_MidiSettingPanel> (f.tree(), &editor, p.midiTransposeCentreNote.load(),
                                                               p.retriggerNotes.data(), p.baseMidiNote.load());
            return *tab;
        }

        std::unique_ptr<KvZENTRA_MidiSettingPanel> tab;
    };
}

TEST_F (MidiSettingTab, BuildsItsControlsInOrderWithTheirNamesLooksAndTexts)
{
    auto& t = open();

    // Each row gives the child (in child order), its name, component ID, look-and-feel and text.
    // `nullptr` marks the two sub-panels, which have no look of their own.
    expectChildren (t, { { &t.midiTitleLabel, "", "", &t.panelLabelLaf, "Midi" },
                         { t.midiChannelKnob.get(), "ch", "", &t.flatNormalKnobLaf, "" },
                         { &t.outChannelLabel, "", "", &t.simpleNameLabelLaf, "Out CH" },
                         { &t.channelLockButton, "", "", &t.midiLockButtonLaf, "Lock" },
                         { t.midiTranspPanel.get(), "", "", nullptr, "" },
                         { t.midiReTriggerPanel.get(), "", "", nullptr, "" },
                         { &t.baseMidiNoteLabel, "", "", &t.baseMidiNoteLabelLaf, "Base Midi Note" },
                         { t.baseMidiNoteMenu.get(), "Base Midi Note", "basemidinote", &t.flatComboBox2Laf, "36" } });

    // Item texts as id=text: the base notes are the multiples of 12 from 12 to 96, with ids 1 to
    // 8.
    EXPECT_EQ (itemTexts (*t.baseMidiNoteMenu), "12=1 24=2 36=3 48=4 60=5 72=6 84=7 96=8");
    EXPECT_TRUE (t.midiTranspPanel->isOpaque()); // the two strips paint their whole area
    EXPECT_TRUE (t.midiReTriggerPanel->isOpaque());
    EXPECT_TRUE (t.isOpaque());
    // No timer runs after construction.
    EXPECT_FALSE (t.isTimerRunning());
    EXPECT_EQ (t.midiTitleLabel.getJustificationType().getFlags(), juce::Justification::centredLeft);
}

TEST_F (MidiSettingTab, ChannelKnobTakesWholeChannelsAndShowsThemFromOne)
{
    auto& knob = *open().midiChannelKnob;

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The rotary arc runs from 1.3π to 2.7π radians, a sweep of 1.4π (252°).
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 4.0840702f);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 8.4823008f);
    // Channel values run from 0 to 15 and are shown as 1 to 16.
    EXPECT_EQ (knob.getMaximum(), 15.0);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.0);

    struct Snap { double in, out; };
    // `snapValue` drops the fraction: 0.999 gives 0, 7.5 gives 7, 14.9999 gives 14, and 15 stays
    // 15.
    for (auto c : { Snap { 0.0, 0.0 }, Snap { 0.999, 0.0 }, Snap { 1.0, 1.0 }, Snap { 7.5, 7.0 }, Snap { 14.9999, 14.0 }, Snap { 15.0, 15.0 } })
        EXPECT_EQ (knob.snapValue (c.in, juce::Slider::absoluteDrag), c.out) << c.in;

    // `getValueText` shows the value plus one: 0 becomes "1" and 15 becomes "16".
    EXPECT_EQ (KvZENTRA_CLAF_FlatNormalKnob::getValueText (knob.getName(), 0.0), "1");
    EXPECT_EQ (KvZENTRA_CLAF_FlatNormalKnob::getValueText (knob.getName(), 15.0), "16");

    // A drag lands on a whole channel, and the host hears it inside one gesture.
    HostNotificationRecorder host (f.parameter ("zentra_midi_midich"));
    knob.setBounds (0, 0, 80, 80);
    // Drags upward from the knob's centre to past its top edge, so the value rises.
    mouseDrag (knob, { 40.0f, 40.0f }, { { 40.0f, 20.0f }, { 40.0f, -33.0f } });
    pumpMessages();
    const auto dragged = f.raw ("zentra_midi_midich");
    EXPECT_GT (dragged, 0.0f);
    // The value equals its own floor, so the drag landed on a whole channel.
    EXPECT_EQ (dragged, std::floor (dragged));
    // Exactly one gesture starts, and every value the host hears lies inside it.
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.valuesInsideGesture, (int) host.values.size());

    // Dragged on up past the end it reaches channel 16 and stays there, instead of wrapping round.
    f.setRawSilently ("zentra_midi_midich", 14.0f);
    std::vector<double> seen;
    knob.onValueChange = [&] { seen.push_back (knob.getValue()); };
    mouseDrag (knob, { 40.0f, 40.0f }, { { 40.0f, 0.0f }, { 40.0f, -100.0f }, { 40.0f, -300.0f } });
    knob.onValueChange = nullptr;
    // From 14, the drag far past the top gives a single change to 15; the value then stays at 15
    // instead of wrapping back to 0.
    EXPECT_EQ (seen, std::vector<double> { 15.0 });
    EXPECT_EQ (f.raw ("zentra_midi_midich"), 15.0f);

    // A change to the parameter from outside moves the knob with it.
    f.setRawSilently ("zentra_midi_midich", 9.0f);
    EXPECT_EQ (knob.getValue(), 9.0);
}

TEST_F (MidiSettingTab, LockIsOnByDefaultTogglesOnClickAndFollowsItsParameter)
{
    auto& t = open();
    auto& lock = t.channelLockButton;

    EXPECT_TRUE (lock.getClickingTogglesState());
    // The lock starts switched on, and a click toggles it.
    EXPECT_TRUE (lock.getToggleState());

    const std::pair<int, juce::uint32> colours[] = {
        { juce::TextButton::buttonColourId, 0xff454545 }, { juce::TextButton::buttonOnColourId, 0xffcccccc },
        { juce::TextButton::textColourOffId, 0xffcccccc }, { juce::TextButton::textColourOnId, 0xff454545 },
    };
    for (const auto& [id, argb] : colours)
    {
        // Each colour must be set on the button itself, not only on its look-and-feel.
        EXPECT_TRUE (lock.isColourSpecified (id)) << std::hex << id; // on the button, where its look reads them
        EXPECT_EQ (lock.findColour (id).getARGB(), argb) << std::hex << id;
    }

    HostNotificationRecorder host (f.parameter ("zentra_midichlock"));
    lock.triggerClick();
    pumpMessages();
    EXPECT_FALSE (lock.getToggleState());
    EXPECT_EQ (f.raw ("zentra_midichlock"), 0.0f);
    EXPECT_EQ (host.gestureStarts, 1);

    // Setting the parameter back to 1 turns the button on again.
    f.setRawSilently ("zentra_midichlock", 1.0f); // a preset load, undo or the host
    EXPECT_TRUE (lock.getToggleState());
}

TEST_F (MidiSettingTab, BaseNoteMenuShowsTheStoredOctaveWithoutTellingTheEditor)
{
    struct Case { int stored, id; const char* text; };
    // A stored note in 12..107 rounds down to its multiple of 12: 40 shows "36" (id 3) and 107
    // shows "96" (id 8). A note of 11, 108 or -5 selects nothing.
    for (auto c : { Case { 36, 3, "36" }, Case { 40, 3, "36" }, Case { 12, 1, "12" }, Case { 107, 8, "96" },
                    Case { 11, 0, "" }, Case { 108, 0, "" }, Case { -5, 0, "" } })
    {
        auto& t = open (60, -1, c.stored);
        pumpMessages();
        EXPECT_EQ (t.baseMidiNoteMenu->getSelectedId(), c.id) << c.stored;
        EXPECT_EQ (t.baseMidiNoteMenu->getText(), c.text) << c.stored;
        // Opening never notifies the editor about the base menu. The processor keeps the stored
        // note even when the menu shows a different one (40 stays 40 while "36" is shown).
        EXPECT_FALSE (editor.heard.contains ("basemidinote")) << c.stored;
        EXPECT_EQ (f.processor.baseMidiNote.load(), c.stored); // kept until the user picks an entry
    }
}

TEST_F (MidiSettingTab, OpeningTellsTheEditorOnceForEachMenuThatShowsAStoredNote)
{
    struct Case { int centre, retrigger; const char* heard; };
    // A centre note of 60 gives a transpose notification, while 61 and 0 give none. Retrigger
    // notes -1 and 64 notify, and 300 does not. Notifications arrive in child order.
    for (auto c : { Case { 60, -1, "miditransp_assignmenu,midiReTrigger_assignedNote1" },
                    Case { 61, 64, "midiReTrigger_assignedNote1" },
                    Case { 0, 300, "" } })
    {
        open (c.centre, c.retrigger);
        EXPECT_TRUE (editor.heard.isEmpty());
        pumpMessages();
        EXPECT_EQ (editor.heard.joinIntoString (","), c.heard) << c.centre;
        EXPECT_EQ (f.processor.midiTransposeCentreNote.load(), c.centre);
        EXPECT_EQ (f.processor.retriggerNotes[0].load(), c.retrigger);
    }
}

TEST_F (MidiSettingTab, AChoiceInEachMenuIsStoredAndWrittenToTheSettings)
{
    auto& t = open();
    pumpMessages();
    auto& p = f.processor;

    // Each row gives the menu, the item id to pick, the processor field it must set, the value
    // expected there, and the settings key.
    struct Case { juce::ComboBox* menu; int itemId; std::atomic<int>* field; int stored; const char* key; };
    const Case cases[] = {
        { t.baseMidiNoteMenu.get(), 4, &p.baseMidiNote, 48, "basemidinote" },
        { t.midiTranspPanel->centreNoteMenu.get(), 3, &p.midiTransposeCentreNote, 36, "midisettings_transpassignednote" }, // "C2"
        { t.midiReTriggerPanel->retriggerNoteMenu.get(), 60, &p.retriggerNotes[0], 58, "midisettings_retriggernote1" },  // "A#3"
        { t.midiReTriggerPanel->retriggerNoteMenu.get(), 1, &p.retriggerNotes[0], -1, "midisettings_retriggernote1" },   // "---"
        { t.midiReTriggerPanel->retriggerNoteMenu.get(), 62, &p.retriggerNotes[0], 60, "midisettings_retriggernote1" },  // "C4"
    };

    for (const auto& c : cases)
    {
        editor.heard.clear();
        c.menu->setSelectedId (c.itemId);
        pumpMessages();
        // Each choice notifies the editor exactly once, with the component ID of the menu that
        // changed.
        EXPECT_EQ (editor.heard.joinIntoString (","), c.menu->getComponentID());
        EXPECT_EQ (c.field->load(), c.stored) << c.key;
        EXPECT_EQ (settingsFileValue (c.key), c.stored) << c.key;
    }
}

TEST_F (MidiSettingTab, LaysOutTheWorkedExample)
{
    auto& t = open();
    // The laid-out bounds below are the worked example for a tab of 1252×170.
    t.setSize (1252, 170);

    struct Case { juce::Component* c; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { &t.midiTitleLabel, { 10, 7, 56, 39 } },
        { t.midiChannelKnob.get(), { 88, 12, 85, 85 } },
        { &t.outChannelLabel, { 88, 100, 85, 26 } },
        { &t.channelLockButton, { 88, 134, 85, 26 } },
        { &t.baseMidiNoteLabel, { 200, 26, 100, 39 } },
        { t.baseMidiNoteMenu.get(), { 200, 80, 100, 39 } },
        { t.midiTranspPanel.get(), { 351, 15, 342, 140 } },
        { t.midiReTriggerPanel.get(), { 743, 17, 213, 132 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName() << " " << c.c->getComponentID();

    // Very small sizes, including zero, must leave no child with a negative width or height.
    expectNoNegativeSizes (t, { { 20, 8 }, { 1, 1 }, { 0, 0 } });
}

TEST_F (MidiSettingTab, PaintsThePanelBackground)
{
    EditorDefaultLook look;
    auto& t = open();
    t.setSize (1252, 170);
    const auto image = kvz::laftest::paintComponent (t);
    // These pixels lie outside every child: the bottom-right corner, x 320 between the base-note
    // column (ending at 300) and the transpose panel (starting at 351), and x 1100, past the
    // retrigger panel's right edge at 956. All must show the panel background colour.
    EXPECT_EQ (kvz::laftest::argbAt (image, 1251, 169), 0xffd1d1d1u);
    EXPECT_EQ (kvz::laftest::argbAt (image, 320, 160), 0xffd1d1d1u);
    EXPECT_EQ (kvz::laftest::argbAt (image, 1100, 80), 0xffd1d1d1u);
}
