#pragma once

#include "GuiTestSupport.h"
#include "editor/KvPluginMenuServices.h"
#include "editor/KvPluginMenuTable.h"
#include "editor/KvZENTRA_PluginMenuCommands.h"
#include "editor/KvZENTRA_PluginMenuPresetHandler.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace kvz::menutest
{
    /** What the fake desktop was asked to do. The callbacks stay here, so a test can answer
        them late, also after the commands that asked are gone. */
    struct DesktopLog
    {
        struct ShownMenu
        {
            ShownMenu (juce::PopupMenu m, juce::PopupMenu::Options o, std::function<void (int)> r)
                : onResult (std::move (r)), menu (std::move (m)), options (std::move (o)) {}

            // Goes after the menu, as JUCE deletes a menu's window before its callback.
            std::function<void (int)> onResult;
            juce::PopupMenu menu;
            juce::PopupMenu::Options options;
        };

        struct ChooserCall
        {
            KvFileChooserRequest request;
            KvFileChooserService::Callback onChosen;
        };

        struct Question
        {
            juce::String message, confirmButton;
            juce::Component* associatedComponent;
            std::function<void (bool)> onAnswer;
        };

        std::vector<ShownMenu> menus;
        std::vector<ChooserCall> choosers;
        juce::StringArray messages;
        std::vector<juce::Component*> messageComponents;
        std::vector<Question> questions;
        juce::Array<juce::File> openedFolders;
        juce::StringArray launchedUrls;
        bool folderOpenerWorks = true;

        /** Answers the last chooser as the user would; File() cancels. */
        void choose (const juce::File& f)
        {
            ASSERT_FALSE (choosers.empty());
            auto call = choosers.back().onChosen;
            call (f, {});
        }

        void answer (bool confirm)
        {
            ASSERT_FALSE (questions.empty());
            auto call = questions.back().onAnswer;
            call (confirm);
        }
    };

    struct FakeMenus : KvMenuPresenter
    {
        explicit FakeMenus (std::shared_ptr<DesktopLog> l) : log (std::move (l)) {}
        void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult) override
        {
            // JUCE drops the callback of an empty menu without calling it; so does this fake.
            if (menu.getNumItems() > 0)
                log->menus.push_back ({ menu, options, std::move (onResult) });
        }
        std::shared_ptr<DesktopLog> log;
    };

    struct FakeChooser : KvFileChooserService
    {
        explicit FakeChooser (std::shared_ptr<DesktopLog> l) : log (std::move (l)) {}
        bool choose (const KvFileChooserRequest& request, Callback onChosen) override
        {
            log->choosers.push_back ({ request, std::move (onChosen) });
            return true;
        }
        std::shared_ptr<DesktopLog> log;
    };

    struct FakeMessageBoxes : KvMessageBoxService
    {
        explicit FakeMessageBoxes (std::shared_ptr<DesktopLog> l) : log (std::move (l)) {}
        void showMessage (const juce::String& message, juce::Component* c) override
        {
            log->messages.add (message);
            log->messageComponents.push_back (c);
        }
        void askToConfirm (const juce::String& message, const juce::String& confirm, juce::Component* c,
                           std::function<void (bool)> onAnswer) override
        {
            log->questions.push_back ({ message, confirm, c, std::move (onAnswer) });
        }
        std::shared_ptr<DesktopLog> log;
    };

    struct FakeFolderOpener : KvFolderOpener
    {
        explicit FakeFolderOpener (std::shared_ptr<DesktopLog> l) : log (std::move (l)) {}
        bool openFolder (const juce::File& folder) override
        {
            log->openedFolders.add (folder);
            return log->folderOpenerWorks;
        }
        std::shared_ptr<DesktopLog> log;
    };

    struct FakeUrlLauncher : KvUrlLauncher
    {
        explicit FakeUrlLauncher (std::shared_ptr<DesktopLog> l) : log (std::move (l)) {}
        bool launch (const juce::URL& url) override
        {
            log->launchedUrls.add (url.toString (false));
            return true;
        }
        std::shared_ptr<DesktopLog> log;
    };

    inline KvPluginMenuServices fakeDesktop (const std::shared_ptr<DesktopLog>& log)
    {
        KvPluginMenuServices s;
        s.menus = std::make_unique<FakeMenus> (log);
        s.fileChooser = std::make_unique<FakeChooser> (log);
        s.messageBoxes = std::make_unique<FakeMessageBoxes> (log);
        s.folderOpener = std::make_unique<FakeFolderOpener> (log);
        s.urlLauncher = std::make_unique<FakeUrlLauncher> (log);
        return s;
    }

    /** A folder of its own inside the test run's temporary home, removed afterwards. */
    struct TempFolder
    {
        TempFolder()
        {
            const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
            folder = base.getNonexistentChildFile ("presets", {}, false);
            folder.createDirectory();
        }
        ~TempFolder() { folder.deleteRecursively (false); }

        /** Creates a file (and its folders) below the folder, written in place (also names too
            long for a temporary file beside them). */
        juce::File add (const juce::String& relativePath, const juce::String& content = "x") const
        {
            auto f = folder.getChildFile (relativePath);
            f.getParentDirectory().createDirectory();
            if (auto* out = std::fopen (f.getFullPathName().toRawUTF8(), "wb"))
            {
                std::fwrite (content.toRawUTF8(), 1, content.getNumBytesAsUTF8(), out);
                std::fclose (out);
            }
            return f;
        }

        juce::File folder;
    };

    /** The window as the commands see it: an editor-sized component with the menu button, the
        editor's preset handler, and the commands on a fake desktop. */
    struct WindowStandIn : juce::Component, KvZENTRA_PluginMenuPresetHandler
    {
        WindowStandIn (KvzentraAudioProcessor& p, const std::shared_ptr<DesktopLog>& log,
                       const KvWebAddresses& webAddresses = ourWebAddresses)
            : KvZENTRA_PluginMenuPresetHandler (webAddresses)
        {
            setSize (1126, 432);
            menuButton.setComponentID ("plugin_menu");
            addAndMakeVisible (menuButton);
            commands = std::make_unique<KvZENTRA_PluginMenuCommands> (p, *this, *this, fakeDesktop (log));
        }

        ~WindowStandIn() override { commands.reset(); }

        juce::TextButton menuButton { "Menu" };
        std::unique_ptr<KvZENTRA_PluginMenuCommands> commands;
    };

    /** A processor and its window on a fake desktop, with a preset folder to play in. */
    struct PluginMenuFixture : ::testing::Test
    {
        void SetUp() override
        {
            log = std::make_shared<DesktopLog>();
            window = std::make_unique<WindowStandIn> (p(), log);
        }

        void TearDown() override
        {
            window.reset();
            kvz::guitest::pumpMessages();
        }

        KvzentraAudioProcessor& p() { return fixture.processor; }
        KvZENTRA_PluginMenuCommands& commands() { return *window->commands; }
        KvZENTRA_PluginMenuPresetHandler& presets() { return *window; }

        void usePresetFolder (const juce::File& f) { p().presetFolderValue = f.getFullPathName(); }

        kvz::guitest::ProcessorFixture fixture;
        std::shared_ptr<DesktopLog> log;
        std::unique_ptr<WindowStandIn> window;
        TempFolder temp;
    };
}

namespace kvz::menutest
{
    /** A menu as one line: "text=id" for an item, "text{...}" for a sub-menu ("!" after a
        disabled entry, "*" after a ticked one), "|" for a separator. */
    inline juce::String describe (const juce::PopupMenu& menu)
    {
        juce::StringArray parts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            juce::String s;

            if (item.isSeparator)
                s = "|";
            else if (item.subMenu != nullptr)
                s = item.text + "{" + describe (*item.subMenu) + "}";
            else
                s = item.text + "=" + juce::String (item.itemID);

            if (! item.isSeparator && ! item.isEnabled) s << "!";
            if (item.isTicked) s << "*";
            parts.add (s);
        }

        return parts.joinIntoString (" ");
    }

    inline juce::String preset (const juce::String& name) { return name + ".kvpreset"; }

    /** A real preset document holding the processor's state under a name. */
    inline juce::String presetText (KvzentraAudioProcessor& p, const juce::String& name)
    {
        return p.createStateXml (name, {}).toString();
    }
}
