/*
 * Checks the first row's settings panel: which controls it builds, in what order and with which
 * looks, how its menus and knobs are set up, how each control follows parameter writes, how user
 * edits reach the host inside one gesture, how a 200 ms timer refreshes the scale keyboard, and
 * the layout and painting. The fixture builds the panel on demand from the processor fixture's
 * tree, and every test reaches controls through the single unit in settingUnits[0]. `tick` runs
 * one timer callback and then pumps messages, so the update that the callback may schedule also
 * runs. Tests that set a look create it before calling `build`.
 */
#include <gtest/gtest.h>

#include "GuiTabTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_SeqRowSettingsPanel.h"

using namespace kvz::guitest;

namespace
{
    // Each test must call `build` before `unit` or `menu`, since `panel` stays empty until then.
    class SeqRowSettings : public ::testing::Test
    {
    protected:
        // Building happens on demand so that a test can first install a look, as the painting test
        // does, and the new panel picks it up.
        void build() { panel = std::make_unique<KvZENTRA_SeqRowSettingsPanel> (f.tree()); }

        // Only the first unit is examined; `menu` indexes its setting menus, 0 for the root and 1
        // for the scale.
        KvZENTRA_SeqRowSettingPanelUnit& unit() { return *panel->settingUnits[0]; }
        juce::ComboBox& menu (int index) { return *unit().settingMenus[index]; }

        /** One tick of the 200 ms timer and the update it may schedule. */
        void tick()
        {
            unit().timerCallback();
            // Without pumping, an update scheduled by the callback would still be pending when the
            // test checks the keyboard.
            pumpMessages();
        }

        // Members are destroyed in reverse order, so the panel goes first, then the processor
        // fixture, and the settings file is restored last.
        ScopedSettingsFileRestore settingsFile;
        ProcessorFixture f;
        std::unique_ptr<KvZENTRA_SeqRowSettingsPanel> panel;
    };

}

TEST_F (SeqRowSettings, BuildsItsControlsInOrderWithTheirNamesLooksAndTexts)
{
    build();
    auto& u = unit();

    // The panel holds exactly one child, the unit, which covers its whole content.
    ASSERT_EQ (panel->getNumChildComponents(), 1);
    EXPECT_EQ (panel->getChildComponent (0), &u);
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_TRUE (u.isOpaque());
    EXPECT_TRUE (u.isTimerRunning());
    EXPECT_EQ (u.getTimerInterval(), 200);

    // Each entry gives a control, its component name, an empty field, its look (or none) and its
    // shown text, in the order the children are expected to appear.
    expectChildren (u, { { &u.panelLabel, "", "", &u.panelLabelLaf, "SEQ1" },
                         { &u.scaleKeyboard, "", "", nullptr, "" },
                         { &menu (0), "Row1 Setting Menus", "", &u.flatComboBoxLaf, "C" },
                         { &menu (1), "Row1 Setting Menus", "", &u.flatComboBoxLaf, "Chromatic" },
                         { u.knobRangeKnob.get(), "knobRange", "", &u.flatNormalKnobLaf, "" },
                         { u.globalOctaveKnob.get(), "goct", "", &u.lfoDepthKnobLaf, "" },
                         { u.transposeKnob.get(), "tp", "", &u.lfoDepthKnobLaf, "" },
                         { u.swingAmountKnob.get(), "swing", "", &u.flatNormalKnobLaf, "" },
                         { u.swingPolarityButton.get(), "Swing Polarity", "", &u.polarityButtonLaf, "Swing Polarity" },
                         { u.paramNameLabels[0], "Param Labels", "", &u.paramNameLabelLaf, "Root / Scale" },
                         { u.paramNameLabels[1], "Param Labels", "", &u.paramNameLabelLaf, "Knob Range" },
                         { u.paramNameLabels[2], "Param Labels", "", &u.paramNameLabelLaf, "Goct" },
                         { u.paramNameLabels[3], "Param Labels", "", &u.paramNameLabelLaf, "TP" },
                         { u.paramNameLabels[4], "Param Labels", "", &u.paramNameLabelLaf, "Swing" } });
    EXPECT_TRUE (u.swingPolarityButton->getClickingTogglesState());
}

TEST_F (SeqRowSettings, MenusListTheNotesAndTheScalesAndShowTheirTextsInLightGrey)
{
    build();

    // Item IDs are 1-based: note index n has ID n + 1, so "C" is 1 and "B" is 12.
    EXPECT_EQ (itemTexts (menu (0)), "C=1 C#=2 D=3 D#=4 E=5 F=6 F#=7 G=8 G#=9 A=10 A#=11 B=12");
    EXPECT_EQ (itemTexts (menu (1)),
               "Chromatic=1 Major=2 Natural Minor=3 Harmonic Minor=4 Melodic Minor=5 Dorian=6 Phrygian=7 "
               "Lydian=8 Mixolydian=9 Major Pentatonic=10 Minor Pentatonic=11 Wholetone=12 Altered=13 "
               "Blues=14 Flamenco=15 Tritone=16 Gipsy=17 Insen=18 Iwato=19 Ryukyu=20 Octatonic w-h=21 "
               "Octatonic h-w=22 Ichikosucho=23");

    auto& look = unit().flatComboBoxLaf;
    // Dark background and light grey text belong to this unit's own combo box look.
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff323232u);
    EXPECT_EQ (look.findColour (juce::ComboBox::textColourId).getARGB(), 0xffcfcfcfu);

    for (int m : { 0, 1 })
    {
        auto* text = textLabelOf (menu (m));
        ASSERT_NE (text, nullptr);
        EXPECT_EQ (text->findColour (juce::Label::textColourId).getARGB(), 0xffcfcfcfu) << m;
    }

    // Only this unit's menus: another panel's look keeps the common colours.
    KvZENTRA_GuiCommon other;
    // A fresh common object still has the lighter background, which shows that the unit's override
    // does not leak into the common look.
    EXPECT_EQ (other.flatComboBoxLaf.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff9f9f9fu);
}

TEST_F (SeqRowSettings, KnobsTurnOverTheFlatArcAndReturnToTheirDefaultsOnDoubleClick)
{
    build();
    auto& u = unit();

    struct Knob { juce::Slider* knob; double maximum, defaultValue; };
    // Maxima and defaults: knob range 0..4 defaulting to 0, global octave 0..4 defaulting to 2,
    // transpose 0..24 defaulting to 12, swing 0..1 defaulting to 0.
    for (auto k : { Knob { u.knobRangeKnob.get(), 4.0, 0.0 }, Knob { u.globalOctaveKnob.get(), 4.0, 2.0 },
                    Knob { u.transposeKnob.get(), 24.0, 12.0 }, Knob { u.swingAmountKnob.get(), 1.0, 0.0 } })
    {
        SCOPED_TRACE (k.knob->getName());
        EXPECT_EQ (k.knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (k.knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        const auto arc = k.knob->getRotaryParameters();
        EXPECT_FLOAT_EQ (arc.startAngleRadians, 4.0840702f);
        EXPECT_FLOAT_EQ (arc.endAngleRadians, 8.4823008f);
        EXPECT_EQ (k.knob->getMinimum(), 0.0);
        EXPECT_EQ (k.knob->getMaximum(), k.maximum);
        EXPECT_TRUE (k.knob->isDoubleClickReturnEnabled());
        EXPECT_EQ (k.knob->getDoubleClickReturnValue(), k.defaultValue);
        EXPECT_EQ (k.knob->getValue(), k.defaultValue);

        // Dragged far beyond an end it stays at that end, not wrapped round to the other.
        mouseDrag (*k.knob, { 40.0f, 40.0f }, { { 40.0f, -400.0f } });
        EXPECT_EQ (k.knob->getValue(), k.maximum);
        mouseDrag (*k.knob, { 40.0f, 40.0f }, { { 40.0f, 440.0f } });
        EXPECT_EQ (k.knob->getValue(), 0.0);
    }

    // The three stepped knobs land on whole values when dragged.
    EXPECT_EQ (u.transposeKnob->snapValue (12.99, juce::Slider::absoluteDrag), 12.0);
    EXPECT_EQ (u.knobRangeKnob->snapValue (3.999, juce::Slider::absoluteDrag), 3.0);
    EXPECT_EQ (u.globalOctaveKnob->snapValue (5.7, juce::Slider::absoluteDrag), 4.0);
}

TEST_F (SeqRowSettings, ControlsFollowEveryWriteOfTheirParameters)
{
    build();
    auto& u = unit();

    // Each case writes a raw value to a parameter, reads what the control shows and compares it
    // with the expected value.
    struct Case { const char* id; float raw; std::function<double()> shown; double expected; };
    const Case cases[] = {
        { "zentra_row1_knobrange", 3.0f, [&] { return u.knobRangeKnob->getValue(); }, 3.0 },
        { "zentra_row1_goct", 1.0f, [&] { return u.globalOctaveKnob->getValue(); }, 1.0 },
        { "zentra_row1_tp", 20.0f, [&] { return u.transposeKnob->getValue(); }, 20.0 },
        { "zentra_swing_amount", 0.25f, [&] { return u.swingAmountKnob->getValue(); }, 0.25 },
        { "zentra_row1_root", 2.0f, [&] { return (double) menu (0).getSelectedId(); }, 3.0 },
        { "zentra_row1_scale", 22.0f, [&] { return (double) menu (1).getSelectedId(); }, 23.0 },
        { "zentra_row1_scale", 3.5f, [&] { return (double) menu (1).getSelectedId(); }, 4.0 },  // the scale that plays
        { "zentra_row1_scale", 2.5f, [&] { return (double) menu (1).getSelectedId(); }, 3.0 },
        { "zentra_swing_polarity", 1.0f, [&] { return (double) u.swingPolarityButton->getToggleState(); }, 1.0 },
        { "zentra_swing_polarity", 0.0f, [&] { return (double) u.swingPolarityButton->getToggleState(); }, 0.0 },
        { "zentra_swing_polarity", 0.4f, [&] { return (double) u.swingPolarityButton->getToggleState(); }, 1.0 },  // as it plays: on above 0
    };

    for (const auto& c : cases)
    {
        // The write goes through the fixture, not through the control, so the control has to pick
        // up the change on its own.
        f.setRawSilently (c.id, c.raw);
        EXPECT_NEAR (c.shown(), c.expected, 1e-6) << c.id << " " << c.raw;
    }
}

TEST_F (SeqRowSettings, UserEditsReachTheHostInsideAGesture)
{
    build();
    auto& u = unit();

    struct Case { const char* id; std::function<void()> edit; float expectedRaw; };
    const Case cases[] = {
        { "zentra_row1_knobrange", [&] { u.knobRangeKnob->setValue (2.0); }, 2.0f },
        { "zentra_row1_goct", [&] { u.globalOctaveKnob->setValue (4.0); }, 4.0f },
        { "zentra_row1_tp", [&] { u.transposeKnob->setValue (5.0); }, 5.0f },
        { "zentra_row1_root", [&] { menu (0).setSelectedId (12); }, 11.0f },
        { "zentra_row1_scale", [&] { menu (1).setSelectedId (23); }, 22.0f },          // "Ichikosucho"
        { "zentra_swing_polarity", [&] { u.swingPolarityButton->triggerClick(); pumpMessages(); }, 1.0f },
        { "zentra_swing_polarity", [&] { u.swingPolarityButton->triggerClick(); pumpMessages(); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh recorder per case keeps the gesture and value counts for one edit only.
        HostNotificationRecorder host (f.parameter (c.id));
        c.edit();
        pumpMessages();
        // The menu maps back by subtracting one, so ID 12 stores 11 and ID 23 stores 22.
        EXPECT_EQ (f.raw (c.id), c.expectedRaw) << c.id;
        // Exactly one gesture must begin, it must be closed again, and every value the host saw
        // must lie inside it.
        EXPECT_EQ (host.gestureStarts, 1) << c.id;
        EXPECT_EQ (host.gestureDepth, 0) << c.id;
        EXPECT_EQ (host.valuesInsideGesture, (int) host.values.size()) << c.id;
        EXPECT_FALSE (host.values.empty()) << c.id;
    }
}

TEST_F (SeqRowSettings, DraggingTheSwingKnobChangesTheParameterOnceOnRelease)
{
    build();
    auto& swing = *unit().swingAmountKnob;
    // The knob needs a size before mouse positions map onto its drag range.
    swing.setBounds (0, 0, 60, 60);
    HostNotificationRecorder host (f.parameter ("zentra_swing_amount"));

    MouseHand hand (swing);
    hand.press ({ 30.0f, 30.0f });
    // Dragging upward, even past the knob's top edge, raises the value.
    for (auto y : { 20.0f, 0.0f, -20.0f })
        hand.dragTo ({ 30.0f, y });
    ASSERT_GT (swing.getValue(), 0.1);              // the knob's picture moves ...
    // During the drag only the knob moves; the parameter stays at its default until release.
    EXPECT_EQ (f.raw ("zentra_swing_amount"), 0.0f); // ... the groove does not, yet
    EXPECT_TRUE (host.values.empty());

    hand.release();
    pumpMessages();
    EXPECT_NEAR (f.raw ("zentra_swing_amount"), swing.getValue(), 1e-6);
    // The release sends the final value once, inside its gesture.
    EXPECT_EQ (host.values.size(), 1u);
    EXPECT_EQ (host.valuesInsideGesture, 1);
}

TEST_F (SeqRowSettings, KeyboardLightsTheScaleOnTheRootAfterTheNextTick)
{
    // Each case gives raw root and scale values and the pitch classes expected to light, in
    // ascending order.
    struct Case { float root, scale; std::vector<int> lit; };
    const Case cases[] = {
        { 0, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },   // C Chromatic
        { 2, 1, { 1, 2, 4, 6, 7, 9, 11 } },                   // D Major
        { 11, 22, { 1, 3, 4, 5, 6, 8, 10, 11 } },             // B Ichikosucho
        { 9, 10, { 0, 2, 4, 7, 9 } },                         // A Minor Pentatonic
        { 12, 1, {} },                                        // root 12: no item, no key
    };

    build();
    // Lighting happens only from the timer, so a freshly built unit shows nothing.
    EXPECT_TRUE (litKeys (unit().keyboardState).empty()); // nothing before the first tick

    for (const auto& c : cases)
    {
        f.setRawSilently ("zentra_row1_root", c.root);
        f.setRawSilently ("zentra_row1_scale", c.scale);
        tick();
        EXPECT_EQ (litKeys (unit().keyboardState), c.lit) << c.root << "/" << c.scale;
    }

    // From root 12, choosing "B" sets 11 and lights the scale on B.
    EXPECT_EQ (menu (0).getText(), "");
    menu (0).setSelectedId (12);
    pumpMessages();
    EXPECT_EQ (f.raw ("zentra_row1_root"), 11.0f);
    tick();
    // B Major from B is pitch classes 11 1 3 4 6 8 10, sorted here.
    EXPECT_EQ (litKeys (unit().keyboardState), (std::vector<int> { 1, 3, 4, 6, 8, 10, 11 }));
}

TEST_F (SeqRowSettings, TimerSchedulesAnUpdateOnlyWhenRootOrScaleChanged)
{
    build();
    auto& u = unit();
    // The first tick records root 0 and scale 0 as shown.
    tick();
    EXPECT_EQ (u.shownRoot, 0);
    EXPECT_EQ (u.shownScale, 0);

    // Nothing changed since the last tick, so no update is scheduled.
    u.timerCallback();
    EXPECT_FALSE (u.isUpdatePending());

    f.setRawSilently ("zentra_row1_scale", 1.0f);
    // A scale change schedules an update and records the new scale at once, before the update
    // runs.
    u.timerCallback();
    EXPECT_TRUE (u.isUpdatePending());
    EXPECT_EQ (u.shownScale, 1);
    // Draining the pending update lets the next check start from a clean state.
    pumpMessages();

    // Other settings do not touch the keyboard.
    f.setRawSilently ("zentra_row1_tp", 3.0f);
    u.timerCallback();
    EXPECT_FALSE (u.isUpdatePending());
}

TEST_F (SeqRowSettings, KeyboardIsADisplayOfOneOctave)
{
    build();
    auto& kb = unit().scaleKeyboard;

    // The range 0..11 covers one octave, C to B, matching pitch classes 0..11.
    EXPECT_EQ (kb.getRangeStart(), 0);
    EXPECT_EQ (kb.getRangeEnd(), 11);
    EXPECT_TRUE (kb.isHorizontal());
    EXPECT_FLOAT_EQ (kb.getBlackNoteLengthProportion(), 0.65f);
    // Both start true, so the check sees the values that `getInterceptsMouseClicks` writes.
    bool self = true, children = true;
    kb.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (kb.getWantsKeyboardFocus());

    // Entries with alpha 00 draw nothing, which hides hover, labels, arrows and shadow.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::MidiKeyboardComponent::whiteNoteColourId, 0xffd1d1d1 },
        { juce::MidiKeyboardComponent::blackNoteColourId, 0xff121212 },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, 0xff121212 },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xffcc6699 },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x00dddddd },
        { juce::MidiKeyboardComponent::textLabelColourId, 0x00dddddd },
        { juce::KeyboardComponentBase::upDownButtonBackgroundColourId, 0x00dddddd },
        { juce::KeyboardComponentBase::upDownButtonArrowColourId, 0x00dddddd },
        { juce::MidiKeyboardComponent::shadowColourId, 0x00dddddd },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (kb.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST_F (SeqRowSettings, LaysOutTheWorkedExample)
{
    build();
    // At 1000 by 200 the unit takes 598 by 198 at (1, 1); the remaining width is panel background.
    panel->setSize (1000, 200);
    auto& u = unit();

    struct Case { juce::Component* c; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { &u, { 1, 1, 598, 198 } },
        { u.knobRangeKnob.get(), { 78, 36, 45, 45 } },
        { u.globalOctaveKnob.get(), { 146, 36, 45, 45 } },
        { u.transposeKnob.get(), { 214, 36, 45, 45 } },
        { u.swingAmountKnob.get(), { 282, 36, 45, 45 } },
        { u.swingPolarityButton.get(), { 289, 7, 31, 11 } },
        { u.paramNameLabels[1], { 58, 81, 84, 48 } },
        { u.paramNameLabels[2], { 126, 81, 84, 48 } },
        { u.paramNameLabels[3], { 194, 81, 84, 48 } },
        { u.paramNameLabels[4], { 262, 81, 84, 48 } },
        { &u.scaleKeyboard, { 359, 51, 155, 75 } },
        { u.paramNameLabels[0], { 359, 0, 155, 51 } },
        { &menu (0), { 360, 136, 56, 42 } },
        { &menu (1), { 422, 136, 91, 42 } },
        { &u.panelLabel, { 6, 6, 55, 45 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName();

    // Seven white keys of 22 pixels take 154 pixels, inside the keyboard's 155.
    EXPECT_EQ (u.scaleKeyboard.getKeyWidth(), 22.0f);
}

TEST_F (SeqRowSettings, TinySizesGiveNoNegativeBounds)
{
    build();
    // Sizes shrink down to zero without producing negative bounds.
    expectNoNegativeSizes (*panel, { { 10, 10 }, { 2, 1 }, { 0, 0 } });
    expectNoNegativeSizes (unit(), { { 10, 10 }, { 3, 2 }, { 0, 0 } });
}

TEST_F (SeqRowSettings, PaintsThePanelBackgroundBesideTheUnit)
{
    // The look is installed before the panel exists, so the panel is built with it.
    kvz::guitest::EditorDefaultLook look;
    build();
    panel->setSize (200, 60);

    const auto image = kvz::laftest::paintComponent (*panel);
    EXPECT_EQ (kvz::laftest::argbAt (image, 0, 0), 0xffd1d1d1u);
    EXPECT_EQ (kvz::laftest::argbAt (image, 150, 30), 0xffd1d1d1u); // the empty right part
    // Everything from x 121 to the right edge is plain background.
    EXPECT_EQ (kvz::laftest::countPixelsNot (image, { 121, 0, 79, 60 }, 0xffd1d1d1), 0);
}
