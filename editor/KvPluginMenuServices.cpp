#include "KvPluginMenuServices.h"
#include "KvPluginMenuTable.h"
#include "KvUtf8Name.h"
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

extern char** environ;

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
namespace
{
    // How often an open dialog's output and end are looked for.
    constexpr int dialogPollIntervalMs = 50;
    constexpr int cancelExitCode = 1;

    bool isKdeFullSession()
    {
        return juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true");
    }

    juce::String withTrailingSlash (const juce::String& path)
    {
        return path.endsWithChar ('/') ? path : path + "/";
    }

    /** Where the dialog starts: a folder is opened, a missing file's folder is opened with its
        name typed in, and with neither the home folder (with the name, for a save). */
    juce::File startLocation (const juce::File& start, bool saving)
    {
        if (start.exists() || start.getParentDirectory().exists())
            return start;

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        return saving && start.getFileName().isNotEmpty() ? home.getChildFile (start.getFileName()) : home;
    }

    juce::StringArray zenityArguments (const juce::File& zenity, const KvFileChooserRequest& request, juce::uint64 parent)
    {
        const bool saving = request.mode == KvFileChooserRequest::Mode::saveFile;
        juce::StringArray args { zenity.getFullPathName(), "--file-selection" };

        // No --confirm-overwrite: the extension is added after the dialog, so the plug-in asks
        // itself, about the file it will write.
        if (parent != 0)
            args.add ("--attach=" + juce::String (parent));

        if (request.title.isNotEmpty())
            args.add ("--title=" + request.title);

        if (saving)
            args.add ("--save");
        else
            args.add ("--directory");

        if (request.pattern.isNotEmpty() && request.pattern != "*" && request.pattern != "*.*")
        {
            juce::StringArray tokens;
            tokens.addTokens (request.pattern, ";,|", "\"");
            args.add ("--file-filter=" + tokens.joinIntoString (" "));
        }

        // JUCE makes the start folder the process's working folder and gives only the name; an
        // absolute path leaves the host's working folder alone. A trailing slash opens a folder.
        const auto start = startLocation (request.initialLocation, saving);
        args.add ("--filename=" + (start.isDirectory() ? withTrailingSlash (start.getFullPathName()) : start.getFullPathName()));
        return args;
    }

    juce::StringArray kdialogArguments (const juce::File& kdialog, const KvFileChooserRequest& request, juce::uint64 parent)
    {
        const bool saving = request.mode == KvFileChooserRequest::Mode::saveFile;
        juce::StringArray args { kdialog.getFullPathName() };

        if (request.title.isNotEmpty())
            args.add ("--title=" + request.title);

        if (parent != 0)
            args.addArray ({ "--attach", juce::String (parent) });

        args.add (saving ? "--getsavefilename" : "--getexistingdirectory");

        const auto start = request.initialLocation;
        args.add ((start.exists() ? start
                   : start.getParentDirectory().exists() ? start.getParentDirectory()
                   : startLocation (start, saving)).getFullPathName());
        args.add ("(" + request.pattern.replaceCharacter (';', ' ') + ")");
        return args;
    }
}

KvDesktopFileChooser::~KvDesktopFileChooser()
{
    stopTimer();
    dialog.reset();
}

juce::uint64 KvDesktopFileChooser::parentWindowOf (const juce::Component* owner)
{
    if (owner == nullptr)
        return 0;

    // The host's top-level window holding the plug-in's (the Standalone's own), whatever other
    // window of the host is active: window managers ignore a transient hint naming an embedded one.
    return KvDialogWindowKeeper::topLevelWindowOf ((juce::uint64) (juce::pointer_sized_uint)
                                                   owner->getTopLevelComponent()->getWindowHandle());
}

std::vector<std::string> KvDesktopFileChooser::dialogEnvironment (juce::uint64 parentWindow)
{
    // Byte for byte: a value need not be UTF-8.
    std::vector<std::string> environment;
    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp (*entry, "WINDOWID=", 9) != 0)
            environment.emplace_back (*entry);

    if (parentWindow != 0)
        environment.push_back ("WINDOWID=" + std::to_string (parentWindow));

    return environment;
}

juce::StringArray KvDesktopFileChooser::dialogCommandFor (const KvFileChooserRequest& request)
{
    const auto zenity = KvXdgFolderOpener::findOnPath ("zenity");
    const auto kdialog = KvXdgFolderOpener::findOnPath ("kdialog");
    const auto parent = parentWindowOf (request.owner);

    if (kdialog != juce::File() && (isKdeFullSession() || zenity == juce::File()))
        return kdialogArguments (kdialog, request, parent);

    if (zenity != juce::File())
        return zenityArguments (zenity, request, parent);

    return {};
}

bool KvDesktopFileChooser::choose (const KvFileChooserRequest& r, Callback onChosen)
{
    if (open)
    {
        dialogWindow.bringForward();
        return false;
    }

    chooser.reset();
    request = r;
    pending = std::move (onChosen);
    open = true;

    const auto command = dialogCommandFor (request);
    const auto parent = parentWindowOf (request.owner);
    const auto environment = dialogEnvironment (parent);
    // Not kept: the owner may be gone before the dialog ends.
    request.owner = nullptr;
    auto process = std::make_unique<KvDialogProcess>();

    if (command.isEmpty() || ! process->start (command, environment))
    {
        fallBackToBrowser();
        return true;
    }

    dialog = std::move (process);
    dialogWindow.watch (dialog->processId(), parent);
    startTimer (dialogPollIntervalMs);
    return true;
}

void KvDesktopFileChooser::timerCallback()
{
    if (dialog == nullptr)
    {
        stopTimer();
        return;
    }

    const auto outcome = dialog->poll();
    if (! outcome.has_value())
        return;

    stopTimer();
    using Kind = KvDialogProcess::Outcome::Kind;
    const auto output = dialog->output();
    // Exit code 1 is also what a dialog that found no display gives; only what it says tells
    // that apart from a cancel, never how soon it ended or that it printed warnings.
    const bool noDisplay = dialog->saidItHasNoDisplay();
    dialog.reset();

    if (outcome->kind == Kind::outputTooLong)
        finish ({ {}, PluginMenuText::chosenNameTooLong });
    else if (outcome->kind == Kind::exited && outcome->value == 0)
        finish (answerFrom (output, request.mode));
    else if (outcome->kind == Kind::exited && outcome->value == cancelExitCode && ! noDisplay)
        finish ({});
    // Its status taken by a host that collects every child, on a kernel that kept none for us:
    // the dialogs print a path only for OK and nothing for a cancel.
    else if (outcome->kind == Kind::lost && ! noDisplay)
        finish (answerFrom (output, request.mode));
    else
        fallBackToBrowser();
}

void KvDesktopFileChooser::finish (const Answer& answer)
{
    open = false;

    // Called last: the callback may start the next chooser or end this one's owner.
    if (auto callback = std::exchange (pending, nullptr))
        callback (answer.chosen, answer.refusal);
}

void KvDesktopFileChooser::fallBackToBrowser()
{
    if (! openBrowser (request))
        finish ({ {}, PluginMenuText::noFileDialog });
}

KvDesktopFileChooser::Answer KvDesktopFileChooser::answerFrom (const juce::MemoryBlock& output, KvFileChooserRequest::Mode mode)
{
    if (output.isEmpty())
        return {};

    // zenity and kdialog end the path with one line end; a name may hold any other byte, and
    // a path printed without one is still whole.
    const auto* bytes = static_cast<const char*> (output.getData());
    auto size = output.getSize();
    if (bytes[size - 1] == '\n')
        --size;

    if (size == 0 || bytes[0] != '/' || std::memchr (bytes, 0, size) != nullptr)
        return { {}, PluginMenuText::chosenNameNotAPath };

    if (! KvUtf8Name::isValid (bytes, size))
        return { {}, PluginMenuText::chosenNameNotUtf8 };

    if (bytes[size - 1] == '/')
    {
        // A folder where a file name was asked for would be saved as a hidden ".kvpreset" in it.
        if (mode == KvFileChooserRequest::Mode::saveFile)
            return { {}, PluginMenuText::chosenNameIsAFolder };

        if (size > 1)
            --size;
    }

    return { juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (bytes, (int) size)), {} };
}

KvDesktopFileChooser::Answer KvDesktopFileChooser::answerFrom (const juce::File& result, KvFileChooserRequest::Mode mode)
{
    if (result == juce::File())
        return {};

    // JUCE reads a listed name's overlong forms as the characters they spell: the folder the
    // user was shown then has another name in JUCE's path, one the kernel does not find.
    const auto folder = mode == KvFileChooserRequest::Mode::saveFile ? result.getParentDirectory() : result;
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return { {}, PluginMenuText::chosenFolderNotFound };

    return { result, {} };
}

bool KvDesktopFileChooser::openBrowser (const KvFileChooserRequest& r)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    // No overwrite warning of its own: the plug-in asks about the file it writes, extension added.
    const bool saving = r.mode == KvFileChooserRequest::Mode::saveFile;
    const int flags = saving ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles)
                             : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);

    chooser = std::make_unique<juce::FileChooser> (r.title, r.initialLocation, r.pattern, false);
    chooser->launchAsync (flags, [weakThis = juce::WeakReference<KvDesktopFileChooser> (this)] (const juce::FileChooser& fc)
    {
        if (auto* self = weakThis.get())
            self->browserAnswered (fc.getResult());
    });
    return true;
}

void KvDesktopFileChooser::browserAnswered (const juce::File& result)
{
    finish (answerFrom (result, request.mode));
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
        if (started.getUnchecked (i)->poll().has_value())
            started.remove (i);

    auto command = commandFor (folder);
    const auto program = findOnPath (command[0]);
    if (! folder.isDirectory() || program == juce::File())
        return false;

    command.set (0, program.getFullPathName());
    std::vector<std::string> environment;
    for (auto** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back (*entry);

    auto process = std::make_unique<KvDialogProcess>();
    if (! process->start (command, std::move (environment), KvDialogProcess::Tie::detached))
        return false;

    // Known at once: the start returns only once the program runs or has failed to.
    if (const auto outcome = process->poll(); outcome.has_value() && outcome->kind == KvDialogProcess::Outcome::Kind::couldNotStart)
        return false;

    started.add (process.release());
    return true;
}
