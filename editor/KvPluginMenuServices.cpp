#include "KvPluginMenuServices.h"
#include "KvPluginMenuTable.h"
#include <fcntl.h>
#include <unistd.h>

namespace
{
    class DesktopMenuPresenter : public KvMenuPresenter
    {
    public:
        void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                   std::function<void (int)> onResult) override
        {
            menu.showMenuAsync (options, std::move (onResult));
        }
    };

    class DesktopMessageBoxes : public KvMessageBoxService
    {
    public:
        void showMessage (const juce::String& message, juce::Component* associatedComponent) override
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, {}, message,
                                                    PluginMenuText::okButton, associatedComponent, nullptr);
        }

        void askToConfirm (const juce::String& message, const juce::String& confirmButtonText,
                           juce::Component* associatedComponent, std::function<void (bool)> onAnswer) override
        {
            const auto options = juce::MessageBoxOptions()
                                     .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                     .withMessage (message)
                                     .withButton (confirmButtonText)
                                     .withButton (PluginMenuText::cancelButton)
                                     .withAssociatedComponent (associatedComponent);

            // JUCE's own alert window returns 1 for the first of two buttons and 0 for the second
            // (or when dismissed); showOkCancelBox's asynchronous form maps that wrongly in 7.0.5.
            juce::AlertWindow::showAsync (options, [answer = std::move (onAnswer)] (int result)
            {
                if (answer != nullptr)
                    answer (result == 1);
            });
        }
    };

    class BrowserUrlLauncher : public KvUrlLauncher
    {
    public:
        bool launch (const juce::URL& url) override
        {
            return url.launchInDefaultBrowser();
        }
    };
}

//==============================================================================
KvPluginMenuServices KvPluginMenuServices::createForDesktop()
{
    KvPluginMenuServices services;
    services.menus = std::make_unique<DesktopMenuPresenter>();
    services.fileChooser = std::make_unique<KvDesktopFileChooser>();
    services.messageBoxes = std::make_unique<DesktopMessageBoxes>();
    services.folderOpener = std::make_unique<KvXdgFolderOpener>();
    services.urlLauncher = std::make_unique<BrowserUrlLauncher>();
    return services;
}

//==============================================================================
bool KvDesktopFileChooser::choose (const KvFileChooserRequest& request, std::function<void (const juce::File&)> onChosen)
{
    if (open)
        return false;

    const bool saving = request.mode == KvFileChooserRequest::Mode::saveFile;
    const int flags = saving ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                | juce::FileBrowserComponent::warnAboutOverwriting)
                             : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);

    // JUCE uses zenity or kdialog when one is installed and its own browser otherwise.
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.pattern, true);
    open = true;

    // For zenity JUCE makes the start folder the process's working folder, which is the host's.
    // It is kept open, not by name: a name that is no valid UTF-8 would come back as another
    // folder (JUCE reads an overlong ".." as "..").
    const int workingFolder = ::open (".", O_PATH | O_DIRECTORY | O_CLOEXEC);

    chooser->launchAsync (flags, [weakThis = juce::WeakReference<KvDesktopFileChooser> (this),
                                  chosen = std::move (onChosen)] (const juce::FileChooser& fc)
    {
        const auto result = fc.getResult();

        if (auto* self = weakThis.get())
            self->open = false;

        if (chosen != nullptr)
            chosen (result);
    });

    if (workingFolder >= 0)
    {
        if (::fchdir (workingFolder) != 0)
            jassertfalse;
        ::close (workingFolder);
    }
    return true;
}

//==============================================================================
juce::StringArray KvXdgFolderOpener::commandFor (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

juce::File KvXdgFolderOpener::findOnPath (const juce::String& executableName)
{
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});

    for (const auto& folder : folders)
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (executableName);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

bool KvXdgFolderOpener::openFolder (const juce::File& folder)
{
    // Asking whether a viewer still runs also collects the ones that have ended.
    for (int i = started.size(); --i >= 0;)
        if (! started.getUnchecked (i)->isRunning())
            started.remove (i);

    const auto command = commandFor (folder);
    if (! folder.isDirectory() || findOnPath (command[0]) == juce::File())
        return false;

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (command, 0))
        return false;

    started.add (process.release());
    return true;
}
