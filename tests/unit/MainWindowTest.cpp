/*
 * Checks the main window's top bar: the bounds of every control at two window sizes, each button's
 * name, text, ID, look and toggle behaviour, and the stacking that lets a click on the preset name
 * reach the preset button. It also checks that `guiWidth` follows the laid-out width, that the
 * preset label tracks the processor's value, that the mute button and its parameter follow each
 * other, and which colours the window paints where. Most tests build the window through
 * `EditorFixture` (`open` or `openAt`, then `main()`). The `guiWidth` test constructs
 * `KvZENTRA_GuiMain` directly, so it can read the width before any layout has run.
 */
#include "EditorTestSupport.h"
#include <gtest/gtest.h>

using kvz::editortest::EditorFixture;
using Rect = juce::Rectangle<int>;

namespace
{
    // One row per window size: the size the window is opened at, and the bounds each top-bar
    // control must then have.
    struct TopBarLayout
    {
        int width, height;
        // `preset` is checked against both `menuButtons[1]` and `presetNameLabel`, because the
        // label is laid exactly over the button.
        Rect modePanel, company, menu, preset, previous, next, undo, redo, mute, panic;
    };

    // In both rows the mode panel starts just under the top bar and fills the rest of the height:
    // 43 + 389 = 432 and 19 + 173 = 192.
    const TopBarLayout layouts[] = {
        { 1126, 432, { 0, 43, 1126, 389 }, { 1033, 16, 90, 20 }, { 355, 8, 90, 23 }, { 451, 8, 202, 23 },
          { 659, 8, 22, 23 }, { 687, 8, 22, 23 }, { 732, 7, 41, 26 }, { 778, 7, 41, 26 }, { 844, 9, 55, 23 }, { 919, 9, 55, 23 } },
        { 500, 192, { 0, 19, 500, 173 }, { 458, 7, 40, 9 }, { 157, 4, 40, 10 }, { 199, 4, 90, 10 },
          { 291, 4, 10, 10 }, { 303, 4, 10, 10 }, { 323, 4, 18, 11 }, { 343, 4, 18, 11 }, { 375, 4, 24, 10 }, { 408, 4, 24, 10 } },
    };

    // Renders the component and its children into an image of its own size that starts fully
    // transparent. Passing false keeps the component's alpha applied, so pixels nobody paints stay
    // at 0.
    juce::Image paintWindow (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    /** Takes the window's button, slider and box events and does nothing with them: the window
        is always given listeners, as the editor gives it its own. */
    struct IgnoringListener : juce::Slider::Listener, juce::Button::Listener, juce::ComboBox::Listener
    {
        void sliderValueChanged (juce::Slider*) override {}
        void buttonClicked (juce::Button*) override {}
        void comboBoxChanged (juce::ComboBox*) override {}
    };
}

TEST (MainWindow, TopBarLayoutFollowsTheWindowSize)
{
    // Each size gets a fresh fixture, so the window is opened at that size instead of being
    // resized from another one.
    for (const auto& l : layouts)
    {
        EditorFixture f;
        f.openAt (l.width, l.height);
        auto& m = f.main();

        // Labels any failure with the size in use, e.g. "500x192", since both rows run in one
        // test.
        SCOPED_TRACE (juce::String (l.width) + "x" + juce::String (l.height));
        EXPECT_EQ (m.modePanel->getBounds(), l.modePanel);
        EXPECT_EQ (m.companyLabel.getBounds(), l.company);
        EXPECT_EQ (m.menuButtons[0]->getBounds(), l.menu);
        EXPECT_EQ (m.menuButtons[1]->getBounds(), l.preset);
        EXPECT_EQ (m.presetNameLabel.getBounds(), l.preset);
        EXPECT_EQ (m.menuButtons[2]->getBounds(), l.previous);
        EXPECT_EQ (m.menuButtons[3]->getBounds(), l.next);
        EXPECT_EQ (m.undoRedoButtons[0]->getBounds(), l.undo);
        EXPECT_EQ (m.undoRedoButtons[1]->getBounds(), l.redo);
        EXPECT_EQ (m.muteButton->getBounds(), l.mute);
        EXPECT_EQ (m.panicButton.getBounds(), l.panic);
        // `guiWidth` must hold the width the window was actually laid out at, 1126 or 500 here.
        EXPECT_EQ ((double) m.guiWidth.getValue(), (double) l.width);
    }
}

TEST (MainWindow, GuiWidthHoldsTheDesignWidthUntilTheFirstLayout)
{
    kvz::guitest::ProcessorFixture f;
    IgnoringListener listener;
    // Built straight from a `ProcessorFixture`, with one ignoring listener in all three listener
    // roles, so no `setSize` or layout has run before the first check.
    KvZENTRA_GuiMain main (f.tree(), &listener, &listener, &listener, &f.processor.engine->currentSteps[0],
                           &f.processor.selectedTabIndex, &f.processor.knobRangeSetting, "1.5.0",
                           f.processor.presetNameValue, 60, &f.processor.retriggerNotes[0], &f.processor.baseMidiNote,
                           juce::Value (f.processor.rootNoteValue), juce::Value (f.processor.scaleValue));
    // Before any layout, `guiWidth` holds 1252.
    EXPECT_EQ ((double) main.guiWidth.getValue(), 1252.0);
    // The first `setSize` lays the window out, and from then on `guiWidth` follows the real width
    // (900).
    main.setSize (900, 345);
    EXPECT_EQ ((double) main.guiWidth.getValue(), 900.0);
}

TEST (MainWindow, TopBarControlsCarryTheirNamesIdsTextsAndLooks)
{
    EditorFixture f;
    f.open();
    auto& m = f.main();

    // One row per top-bar button: the button, its component name, button text, component ID, the
    // look-and-feel it must use, and whether a click toggles its state.
    struct Expected { juce::Button* button; const char* name; const char* text; const char* id; juce::LookAndFeel* look; bool toggles; };
    // Only the mute button toggles. The preset button has no text, because the label above it
    // shows the preset name. The panic button has an empty component name.
    const Expected expected[] = {
        { &m.panicButton, "", "Panic", "midipanic", &m.midiPanicButtonLaf, false },
        { m.muteButton.get(), "Mute", "Mute", "", &m.midiMuteButtonLaf, true },
        { m.menuButtons[0], "Menu Buttons", "Menu", "plugin_menu", &m.menuButtonLaf, false },
        { m.menuButtons[1], "Menu Buttons", "", "button_preset", &m.menuButtonLaf, false },
        { m.menuButtons[2], "Menu Buttons", "R", "button_preset_left", &m.menuButtonLaf, false },
        { m.menuButtons[3], "Menu Buttons", "Q", "button_preset_right", &m.menuButtonLaf, false },
        { m.undoRedoButtons[0], "Undo/Redo Buttons", "Undo", "undo", &m.undoRedoButtonLaf, false },
        { m.undoRedoButtons[1], "Undo/Redo Buttons", "Redo", "redo", &m.undoRedoButtonLaf, false },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.text);
        EXPECT_EQ (e.button->getName(), e.name);
        EXPECT_EQ (e.button->getButtonText(), e.text);
        EXPECT_EQ (e.button->getComponentID(), e.id);
        // Compares addresses, so the button must use that exact look-and-feel member of the
        // window, not the default look or an equal copy.
        EXPECT_EQ (&e.button->getLookAndFeel(), e.look);
        EXPECT_EQ (e.button->getClickingTogglesState(), e.toggles);
        EXPECT_TRUE (e.button->isVisible());
        // Each button must be a direct child of the window, not of some inner panel, because
        // layout and z-order are checked against the window.
        EXPECT_EQ (e.button->getParentComponent(), &m);
    }

    EXPECT_EQ (&m.companyLabel.getLookAndFeel(), &m.companyLabelLaf);
    EXPECT_EQ (&m.presetNameLabel.getLookAndFeel(), &m.presetNameLabelLaf);
    // These colours are read from the look-and-feel objects themselves, not from the buttons.
    EXPECT_EQ (m.presetNameLabelLaf.findColour (juce::Label::textColourId).getARGB(), 0xffddddddu);
    EXPECT_EQ (m.midiPanicButtonLaf.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffccccccu);
    EXPECT_EQ (m.midiPanicButtonLaf.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff454545u);
    EXPECT_EQ (m.midiPanicButtonLaf.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff484848u);
    EXPECT_EQ (m.midiPanicButtonLaf.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffccccccu);

    // The name label lies last, above the preset button it shares its bounds with.
    EXPECT_EQ (m.getChildren().getLast(), &m.presetNameLabel);
    // The preset button's child index must be lower than the label's, so the label is painted on
    // top of it.
    EXPECT_EQ (m.getIndexOfChildComponent (m.menuButtons[1]) < m.getIndexOfChildComponent (&m.presetNameLabel), true);
}

TEST (MainWindow, AClickOnThePresetNameReachesThePresetButton)
{
    EditorFixture f;
    f.open();
    auto& m = f.main();
    // A hit test at the label's centre must return the button, not the label. The label therefore
    // lies on top yet must not take mouse clicks.
    EXPECT_EQ (m.getComponentAt (m.presetNameLabel.getBounds().getCentre()), m.menuButtons[1]);
}

TEST (MainWindow, PresetNameFollowsTheProcessorsValue)
{
    EditorFixture f;
    // Set before the window opens, so the label must read the current value when it is built, not
    // only on later changes.
    f.processor.presetNameValue = "Changed while closed";
    f.open();
    EXPECT_EQ (f.main().presetNameLabel.getText(), "Changed while closed");

    // Set after opening, so the label must follow changes to the processor's `Value` as well.
    f.processor.presetNameValue = "Bass";
    EXPECT_EQ (f.main().presetNameLabel.getText(), "Bass");
    EXPECT_EQ (f.main().menuButtons[1]->getButtonText(), "") << "the button has no text of its own";
}

TEST (MainWindow, MuteButtonAndParameterFollowEachOther)
{
    EditorFixture f;
    f.open();
    auto& mute = *f.main().muteButton;
    // Records what the host is told about `zentra_midimute`, so the clicks below can be checked to
    // arrive inside a gesture.
    kvz::guitest::HostNotificationRecorder host (f.parameter ("zentra_midimute"));

    // The toggle follows the raw value with a threshold of 0.5: 1.0 and 0.5 turn it on, while 0.0
    // and 0.3 turn it off.
    f.setRawSilently ("zentra_midimute", 1.0f);
    EXPECT_TRUE (mute.getToggleState());
    f.setRawSilently ("zentra_midimute", 0.0f);
    EXPECT_FALSE (mute.getToggleState());
    f.setRawSilently ("zentra_midimute", 0.3f);
    EXPECT_FALSE (mute.getToggleState()) << "Midi Mute mutes from 0.5 only";
    f.setRawSilently ("zentra_midimute", 0.5f);
    EXPECT_TRUE (mute.getToggleState());

    // The toggle is on at this point, so the click turns it off and writes 0. `pumpMessages` lets
    // any queued updates run before the parameter is read.
    mute.triggerClick();
    kvz::guitest::pumpMessages();
    EXPECT_EQ (f.raw ("zentra_midimute"), 0.0f);
    mute.triggerClick();
    kvz::guitest::pumpMessages();
    EXPECT_EQ (f.raw ("zentra_midimute"), 1.0f);
    // Stops the test if the host heard nothing. Otherwise at least one value must have been sent
    // between a gesture's start and end.
    ASSERT_FALSE (host.values.empty());
    EXPECT_GT (host.valuesInsideGesture, 0);
}

TEST (MainWindow, PaintsTheTitleBarBodyAndTitleWhereTheyBelong)
{
    EditorFixture f;
    f.open();
    const auto image = paintWindow (f.main());
    // Returns the pixel's ARGB value, so it can be compared exactly against the expected colours.
    auto at = [&] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };

    // Samples at y 20 and 38 must be title-bar colour, y 40 and 42 body colour, and y 200 near the
    // left edge mode-panel colour.
    EXPECT_EQ (at (5, 20), 0xff5c5c5cu) << "title bar";
    EXPECT_EQ (at (1000, 38), 0xff5c5c5cu);
    EXPECT_EQ (at (600, 40), 0xff1f1f1fu) << "body from y 39 down to the mode panel";
    EXPECT_EQ (at (600, 42), 0xff1f1f1fu);
    EXPECT_EQ (at (2, 200), 0xff232323u) << "mode panel";
    // The top row is the title-bar colour with a semi-transparent darker line laid over it.
    // `isNear` allows for rounding in the blend.
    EXPECT_TRUE (kvz::laftest::isNear (at (600, 0), juce::Colour (0xff5c5c5c).overlaidWith (juce::Colour (0xaa303030)).getARGB()))
        << "the line along the top edge";

    // "KV-ZENTRA" in (17, 7, 128, 27), "ver 1.5.0" in (145, 20, 68, 13), nothing of them outside.
    const auto title = kvz::laftest::boundsOfPixelsNot (image, { 7, 3, 250, 36 }, 0xff5c5c5c);
    EXPECT_GE (title.getX(), 17);
    EXPECT_LE (title.getRight(), 145 + 68);
    EXPECT_GE (title.getY(), 7);
    EXPECT_LE (title.getBottom(), 34);
    // The title text box must hold over 100 pixels of the title text colour. The version box must
    // hold over 20 pixels that differ from the background.
    EXPECT_GT (kvz::laftest::countPixels (image, { 17, 7, 128, 27 }, 0xffdddddd), 100) << "the title is drawn";
    EXPECT_GT (kvz::laftest::countPixelsNot (image, { 145, 20, 68, 13 }, 0xff5c5c5c), 20) << "the version is drawn";
}
