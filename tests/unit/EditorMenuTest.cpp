/*
 * Builds the real editor on a fake desktop that records every shown menu, with its options and
 * result callback, and every dialog message in a shared DesktopLog. The tests press buttons
 * through the real components, then answer a menu by calling its recorded onResult directly, just
 * as a user's choice would reach it.
 */
#include "EditorTestSupport.h"
#include "PluginMenuTestSupport.h"
#include "gui/ComponentIdVocabulary.h"
#include <gtest/gtest.h>

namespace Ids = ComponentIdVocabulary;
using kvz::menutest::DesktopLog;

namespace
{
    /** The real window on a fake desktop: its menus and dialogs end up in the log. */
    struct MenuWindow : kvz::guitest::ProcessorFixture
    {
        MenuWindow()
        {
            processor.windowWidth = processor.defaultWindowWidth;
            processor.windowHeight = processor.defaultWindowHeight;
            // The log member is initialised before this body runs, so the fake desktop receives a
            // live log to share.
            editor = std::make_unique<KvzentraAudioProcessorEditor> (processor, kvz::menutest::fakeDesktop (log));
        }

        ~MenuWindow() { close(); }

        void close()
        {
            // The processor is told before the editor is destroyed, as a host does.
            if (editor != nullptr)
                processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        juce::Button& button (const char* id)
        {
            return *dynamic_cast<juce::Button*> (kvz::editortest::EditorFixture::findIn (*editor, id));
        }

        void click (const char* id)
        {
            button (id).triggerClick();
            // Pumping the message loop lets asynchronous work from the click, such as showing the
            // menu, run before the test checks the log.
            kvz::guitest::pumpMessages();
        }

        std::shared_ptr<DesktopLog> log = std::make_shared<DesktopLog>();
        std::unique_ptr<KvzentraAudioProcessorEditor> editor;
    };
}

TEST (EditorMenus, TheMenuButtonOpensThePluginMenuAtItAndAChosenCommandRuns)
{
    MenuWindow w;
    w.editor->setSize (1252, 480);
    w.click (Ids::pluginMenu);

    ASSERT_EQ (w.log->menus.size(), 1u);
    const auto& shown = w.log->menus.back();
    EXPECT_EQ (shown.options.getTargetComponent(), &w.button (Ids::pluginMenu));
    // 1252 × 0.23 = 287.96 truncates to 287, and 480 × 0.07 = 33.6 truncates to 33.
    EXPECT_EQ (shown.options.getMinimumWidth(), (int) (1252 * 0.23f));
    EXPECT_EQ (shown.options.getStandardItemHeight(), (int) (480 * 0.07f));

    // Choosing the command directly is expected to return the window to its default 1126 × 432 and
    // release the menu button's toggle.
    shown.onResult (PluginMenuItemId::resetWindowSize);
    EXPECT_EQ (w.editor->getWidth(), 1126);
    EXPECT_EQ (w.editor->getHeight(), 432);
    EXPECT_FALSE (w.button (Ids::pluginMenu).getToggleState());
}

TEST (EditorMenus, AWindowClosedWhileItsMenuIsOpenHearsNothingMore)
{
    MenuWindow w;
    w.click (Ids::pluginMenu);
    ASSERT_EQ (w.log->menus.size(), 1u);
    // The callback is copied out so that it can be called after its window is gone. Neither answer
    // may produce a message.
    auto answerLate = w.log->menus.back().onResult;

    w.close();
    answerLate (PluginMenuItemId::resetWindowSize);
    answerLate (PluginMenuItemId::about);
    kvz::guitest::pumpMessages();
    EXPECT_TRUE (w.log->messages.isEmpty());
}

TEST (EditorMenus, PresetArrowsWithoutPresetsDoNothing)
{
    MenuWindow w;
    const auto before = w.processor.createStateXml().toString();
    w.click (Ids::previousPreset);
    w.click (Ids::nextPreset);
    EXPECT_EQ (w.processor.createStateXml().toString(), before);
    EXPECT_TRUE (w.log->messages.isEmpty());
}
