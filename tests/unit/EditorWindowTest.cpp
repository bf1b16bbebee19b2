/*
 * Checks the editor window's size handling, its look and its undo buttons. A stored size is
 * clamped to the resize corner's limits when the window opens, and a corner drag keeps the design
 * ratio. The window-size timer writes the size to the processor and the shared settings file, and
 * only when the size has changed. All open windows share one default look that the last window to
 * close removes. Some tests read or replace the real settings file, and one restores the original
 * afterwards.
 */
#include "EditorTestSupport.h"
#include "support/JuceAssertionCheck.h"
#include <gtest/gtest.h>

using kvz::editortest::EditorFixture;

namespace
{
    juce::File settingsFile()   { return KvPluginStateHandler::getSettingsFile(); }

    /** Drags the window's resize corner by (dx, dy), as the mouse does. */
    void dragCorner (KvzentraAudioProcessorEditor& editor, int dx, int dy)
    {
        auto& corner = *editor.resizer;
        // Calls the corner's mouse handlers directly with made-up events. All of them share one
        // timestamp and the press position, so only the drag offset varies.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto start = corner.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();

        auto event = [&] (juce::Point<float> position, bool dragged)
        {
            return juce::MouseEvent (source, position, juce::ModifierKeys::leftButtonModifier,
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &corner, &corner, now, start, now, 1, dragged);
        };

        juce::Component& c = corner;
        c.mouseDown (event (start, false));
        c.mouseDrag (event (start + juce::Point<float> ((float) dx, (float) dy), true));
        c.mouseUp (event (start + juce::Point<float> ((float) dx, (float) dy), true));
    }
}

TEST (EditorWindow, CreateEditorOpensOurWindow)
{
    kvz::guitest::ProcessorFixture f;
    std::unique_ptr<juce::AudioProcessorEditor> editor (f.processor.createEditor());

    EXPECT_NE (dynamic_cast<KvzentraAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (f.processor.hasEditor());
    f.processor.editorBeingDeleted (editor.get());
}

TEST (EditorWindow, OpensAtTheStoredSizeWithTheCornerSizedByTheWidth)
{
    struct Case { int width, height, cornerSide; };
    const Case cases[] = {
        { 1126, 432, 20 },   // the default size
        { 500, 192, 9 },
        { 750, 288, 13 },    // 13.5 in single precision lies just below
        { 1252, 480, 23 },
        { 2250, 863, 40 },   // 40.5 exactly: ties to even
        { 6260, 2400, 113 },
    };

    for (const auto& c : cases)
    {
        EditorFixture f;
        auto& editor = f.openAt (c.width, c.height);

        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_EQ (f.main().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (editor.resizer->getBounds(),
                   juce::Rectangle<int> (c.width - 2 - c.cornerSide, c.height - 2 - c.cornerSide, c.cornerSide, c.cornerSide));
        // The window's own resizing is off, so the bounds it opens with come only from the stored
        // size and its clamping.
        EXPECT_FALSE (editor.isResizable()) << "only the corner resizes the window";
    }
}

TEST (EditorWindow, AnUnusableStoredSizeOpensAtAUsableOne)
{
    struct Case { int width, height, expectedWidth, expectedHeight; };
    // A zero or negative dimension falls back to the default size. An oversized stored size clamps
    // to the maximum, and a small one clamps to the minimum.
    const Case cases[] = {
        { 1126, 0, 1126, 432 },          // a settings file without the height
        { 0, 0, 1126, 432 },
        { -5, 300, 1126, 432 },
        { 100000, 90000, 6260, 2400 },   // clamped to the corner's limits
        { 100, 50, 500, 192 },
    };

    for (const auto& c : cases)
    {
        EditorFixture f;
        auto& editor = f.openAt (c.width, c.height);

        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_EQ (editor.getWidth(), c.expectedWidth);
        EXPECT_EQ (editor.getHeight(), c.expectedHeight);
    }
}

TEST (EditorWindow, ASettingsFileWithoutHeightOpensAtTheDefaultSize)
{
    // The real settings file is saved and put back, and the inner scope closes the window before
    // the restore.
    const auto backup = settingsFile().loadFileAsString();
    settingsFile().replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?><KVZENTRAFREE window_width="1400"/>)");

    {
        EditorFixture f;
        auto& editor = f.open();
        EXPECT_EQ (editor.getWidth(), 1126);
        EXPECT_EQ (editor.getHeight(), 432);
    }

    settingsFile().replaceWithText (backup);
}

TEST (EditorWindow, TheCornerKeepsTheLimitsAndTheDesignRatio)
{
    struct Case { int dx, dy; };
    // The drags include shrinking far below the minimum, growing far beyond the maximum, and mixed
    // signs.
    const Case drags[] = { { 126, 48 }, { 500, 0 }, { 0, 300 }, { -400, -100 }, { -5000, -5000 }, { 9000, 9000 }, { 37, -11 } };

    for (const auto& d : drags)
    {
        EditorFixture f;
        auto& editor = f.open();
        dragCorner (editor, d.dx, d.dy);

        SCOPED_TRACE (juce::String (d.dx) + "," + juce::String (d.dy) + " gives "
                      + juce::String (editor.getWidth()) + "x" + juce::String (editor.getHeight()));
        EXPECT_GE (editor.getWidth(), 500);
        EXPECT_GE (editor.getHeight(), 192);
        EXPECT_LE (editor.getWidth(), 6260);
        EXPECT_LE (editor.getHeight(), 2400);
        // 1252 / 480 to the nearest pixel on one side or the other.
        const double ratio = 1252.0 / 480.0;
        // 1252 / 480 ≈ 2.6083. Either dimension may be the one derived from the other, within one
        // pixel.
        EXPECT_TRUE (std::abs (editor.getWidth() - juce::roundToInt (editor.getHeight() * ratio)) <= 1
                     || std::abs (editor.getHeight() - juce::roundToInt (editor.getWidth() / ratio)) <= 1);
        EXPECT_EQ (f.main().getBounds(), editor.getLocalBounds());
    }
}

TEST (EditorWindow, TheSizeIsWrittenOnlyWhenItChanged)
{
    EditorFixture f;
    auto& editor = f.open();

    // Another process's file: a window that was not resized must leave it alone.
    ASSERT_TRUE (settingsFile().deleteFile());
    for (int i = 0; i < 3; ++i)
        editor.timerCallback (KvzentraAudioProcessorEditor::windowSizeTimer);
    EXPECT_FALSE (settingsFile().exists());

    // A real change is stored in the processor and written on the next tick.
    editor.setSize (1252, 480);
    editor.timerCallback (KvzentraAudioProcessorEditor::windowSizeTimer);
    EXPECT_EQ (f.processor.windowWidth, 1252);
    EXPECT_EQ (f.processor.windowHeight, 480);
    ASSERT_TRUE (settingsFile().exists());

    auto settings = juce::parseXML (settingsFile());
    ASSERT_NE (settings, nullptr);
    // A value changed behind the window's back survives a tick when the size itself has not
    // changed.
    settings->setAttribute ("window_width", 777);   // written meanwhile by another instance
    settings->writeTo (settingsFile());
    editor.timerCallback (KvzentraAudioProcessorEditor::windowSizeTimer);
    EXPECT_EQ (juce::parseXML (settingsFile())->getIntAttribute ("window_width"), 777);
}

TEST (EditorWindow, ReopeningRestoresTheSizeTheWindowHadWhenClosed)
{
    EditorFixture f;
    f.open().setSize (1400, 537);
    // The tick stores the size in the processor before the window closes, and reopening reads it
    // from there.
    f.editor->timerCallback (KvzentraAudioProcessorEditor::windowSizeTimer);
    f.close();

    auto& editor = f.open();
    EXPECT_EQ (editor.getWidth(), 1400);
    EXPECT_EQ (editor.getHeight(), 537);
}

TEST (EditorWindow, AllWindowsShareOneDefaultLookThatTheLastOneRemoves)
{
    auto defaultLook = [] { return &juce::LookAndFeel::getDefaultLookAndFeel(); };
    auto isOurs = [&] { return dynamic_cast<KVZENTRA_CustomLookAndFeel*> (defaultLook()) != nullptr; };

    // No window is open yet, so the process default must still be some other look.
    ASSERT_FALSE (isOurs());

    EditorFixture a, b;
    a.open();
    ASSERT_TRUE (isOurs());
    // A plain pointer: a weak reference held here would itself be a use of the look when the
    // last window deletes it.
    const auto* look = defaultLook();

    b.open();
    EXPECT_EQ (defaultLook(), look) << "the second window shares the first one's look";

    b.close();
    EXPECT_TRUE (isOurs()) << "the window still open keeps its look";
    EXPECT_EQ (defaultLook(), look);
    EXPECT_EQ (juce::Font ("Nevis", 12.0f, juce::Font::bold).getTypefacePtr()->getName(), "League Spartan");

    b.open();
    a.close();
    EXPECT_EQ (defaultLook(), look);
    b.close();

    EXPECT_FALSE (isOurs()) << "the last window uninstalls the look";
    // And it is gone with that window: the next pointer to the shared look is the only one, so
    // it made a new look (and puts it back when it goes).
    const juce::SharedResourcePointer<KvSharedDefaultLook> next;
    EXPECT_EQ (next.getReferenceCount(), 1) << "the closed windows still hold the look";
}

TEST (EditorWindow, TheLookIsTheDefaultWithItsColoursAndTheTooltipWindowUsesIt)
{
    EditorFixture f;
    f.open();
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();

    const std::pair<int, juce::uint32> colours[] = {
        { juce::Slider::rotarySliderOutlineColourId, 0xffaaaaaa }, { juce::Slider::rotarySliderFillColourId, 0xff51a7f9 },
        { juce::AlertWindow::outlineColourId, 0xff303030 },       { juce::AlertWindow::textColourId, 0xffdddddd },
        { juce::AlertWindow::backgroundColourId, 0xff595959 },    { juce::TextButton::buttonColourId, 0xffcccccc },
        { juce::TextButton::buttonOnColourId, 0xff323232 },       { juce::TextButton::textColourOffId, 0xff383838 },
        { juce::Label::textColourId, 0xeeffffff },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;

    const auto face = juce::Font (14.0f).getTypefacePtr();
    EXPECT_EQ (face->getName() + " " + face->getStyle(), "Roboto Bold") << "fonts without a name get \"Robot Bold\"";

    // The tooltip window uses the shared default look but has no parent, so it is not among the
    // editor's children.
    EXPECT_EQ (&f.editor->tooltipWindow.getLookAndFeel(), &look);
    EXPECT_EQ (f.editor->tooltipWindow.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xff787878u);
    EXPECT_EQ (f.editor->tooltipWindow.getParentComponent(), nullptr);

    juce::Label plain;
    EXPECT_EQ (plain.findColour (juce::Label::textColourId).getARGB(), 0xeeffffffu) << "unstyled controls take the default look";
}

TEST (EditorWindow, UndoAndRedoButtonsFollowTheUndoManager)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& undoButton = *f.main().undoRedoButtons[KvZENTRA_GuiMain::undoButton];
    auto& redoButton = *f.main().undoRedoButtons[KvZENTRA_GuiMain::redoButton];
    auto tick = [&] { editor.timerCallback (KvzentraAudioProcessorEditor::undoRedoTimer); };

    // Both buttons are enabled when the window opens, and take their state from the undo manager
    // at the first tick.
    EXPECT_TRUE (undoButton.isEnabled()) << "both start enabled until the first tick";
    f.processor.undoManager->clearUndoHistory();
    tick();
    EXPECT_FALSE (undoButton.isEnabled());
    EXPECT_FALSE (redoButton.isEnabled());
    EXPECT_EQ (undoButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff282828u);

    // A property change made through the processor's undo manager gives it exactly one undoable
    // transaction.
    juce::ValueTree scratch ("scratch");
    f.processor.undoManager->beginNewTransaction();
    scratch.setProperty ("x", 1, f.processor.undoManager.get());
    tick();
    EXPECT_TRUE (undoButton.isEnabled());
    EXPECT_FALSE (redoButton.isEnabled());
    EXPECT_EQ (undoButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffccccccu);

    // The undo and redo clicks go through the same ID dispatch as every other action, and act at
    // once. The buttons themselves only change at the next tick.
    f.click ("undo");
    EXPECT_FALSE (scratch.hasProperty ("x"));
    tick();
    EXPECT_FALSE (undoButton.isEnabled());
    EXPECT_TRUE (redoButton.isEnabled());
    EXPECT_EQ (redoButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffccccccu);

    f.click ("redo");
    EXPECT_TRUE (scratch.hasProperty ("x"));
}

TEST (EditorWindow, PaintsBlackBehindTheMainWindow)
{
    EditorFixture f;
    auto& editor = f.open();
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    // (500, 300) lies inside the default 1126 × 432 window.
    EXPECT_EQ (image.getPixelAt (500, 300).getARGB(), 0xff000000u);
    EXPECT_TRUE (f.main().isOpaque());
}

TEST (EditorWindow, TwoWindowsOpenedAndClosedInTurnLeaveNoLookInUse)
{
    // Where JUCE logs its assertions (the sanitizer build), a look deleted while a window,
    // a component or the process default still refers to it shows up in the test's log.
    EditorFixture a, b;

    // Even cycles close a first and odd cycles close b first, so each window in turn is the one
    // left holding the shared look.
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        a.open();
        b.open();
        (cycle % 2 == 0 ? a : b).close();
        EXPECT_NE (dynamic_cast<KVZENTRA_CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        a.close();
        b.close();
    }

    EXPECT_EQ (dynamic_cast<KVZENTRA_CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // The assertion log of this test must mention the look-and-feel source file nowhere.
    const auto logged = kvz::test::juceLogOfThisTest();
    EXPECT_FALSE (logged.joinIntoString ("\n").contains ("juce_LookAndFeel.cpp")) << logged.joinIntoString ("\n");
}
