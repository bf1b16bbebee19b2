#pragma once

#include "KvDialogProcess.h"
#include "KvDialogWindowKeeper.h"
#include <juce_gui_basics/juce_gui_basics.h>

/**
    What the plug-in menu asks of the desktop, each behind a small interface so that tests put
    fakes in its place: pop-up menus, file choosers, message boxes, the file manager and the
    web browser. All asynchronous (the plug-in runs no modal loops) and message thread only.
    An implementation never calls back after it has been destroyed.
*/
class KvMenuPresenter
{
public:
    virtual ~KvMenuPresenter() = default;
    /** Shows the menu; onResult gets the chosen id, or 0 when the menu is dismissed. A menu
        without items is not shown and onResult is dropped without being called. */
    virtual void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                       std::function<void (int)> onResult) = 0;
};

struct KvFileChooserRequest
{
    enum class Mode { saveFile, chooseFolder };

    juce::String title;
    juce::File initialLocation;
    juce::String pattern;
    Mode mode = Mode::saveFile;
    /** The component the request comes from: the dialog is attached to its top-level window. */
    juce::Component* owner = nullptr;
};

class KvFileChooserService
{
public:
    virtual ~KvFileChooserService() = default;
    /** Called with the chosen file or folder; with juce::File() and no refusal when the user
        cancels; with juce::File() and the reason when the answer was refused. */
    using Callback = std::function<void (const juce::File& chosen, const juce::String& refusal)>;
    /** Opens a chooser. Returns false, and never calls back, while another chooser is still open:
        that one is brought forward, and the caller says so to the user. */
    virtual bool choose (const KvFileChooserRequest& request, Callback onChosen) = 0;
};

class KvMessageBoxService
{
public:
    virtual ~KvMessageBoxService() = default;
    /** A message with no icon, no title and one "OK" button; returns at once. */
    virtual void showMessage (const juce::String& message, juce::Component* associatedComponent) = 0;
    /** A question with the confirming button and "Cancel"; onAnswer gets true for the first. */
    virtual void askToConfirm (const juce::String& message, const juce::String& confirmButtonText,
                               juce::Component* associatedComponent, std::function<void (bool)> onAnswer) = 0;
};

class KvFolderOpener
{
public:
    virtual ~KvFolderOpener() = default;
    /** Shows an existing folder in the file manager; false when that could not be started. */
    virtual bool openFolder (const juce::File& folder) = 0;
};

class KvUrlLauncher
{
public:
    virtual ~KvUrlLauncher() = default;
    virtual bool launch (const juce::URL& url) = 0;
};

/** One of each, owned together by whoever runs the plug-in menu. */
struct KvPluginMenuServices
{
    std::unique_ptr<KvMenuPresenter> menus;
    std::unique_ptr<KvFileChooserService> fileChooser;
    std::unique_ptr<KvMessageBoxService> messageBoxes;
    std::unique_ptr<KvFolderOpener> folderOpener;
    std::unique_ptr<KvUrlLauncher> urlLauncher;

    /** The real desktop: JUCE's menus, zenity or kdialog (else JUCE's own file browser),
        AlertWindow, xdg-open and the default browser. */
    static KvPluginMenuServices createForDesktop();
};

//==============================================================================
/** The real chooser: zenity or kdialog, found on PATH and started without a shell through
    KvDialogProcess (attached to the owner's window, holding nothing of the host, ended with it),
    whose answer is taken as the bytes it printed (one line end after them removed): a path that
    is not absolute or not valid UTF-8 (KvUtf8Name) is refused, never trimmed or folded into
    another, and so is a folder (a path ending in "/") where a file is to be saved.
    A dialog that cannot start, ends other than by an answer (exit 0) or a cancel (exit 1), or
    ends with exit 1 saying it could not reach the display is a failure, not a cancel: JUCE's
    own file browser opens instead, as where neither is installed. Exit 1 after warnings is a
    cancel, however soon it comes. JUCE's
    browser's answer is refused when its folder is not found under the name JUCE gives it.
    Destroying the service ends an open dialog without a callback. */
class KvDesktopFileChooser : public KvFileChooserService,
                             private juce::Timer
{
public:
    KvDesktopFileChooser() = default;
    ~KvDesktopFileChooser() override;

    bool choose (const KvFileChooserRequest& request, Callback onChosen) override;
    bool isOpen() const noexcept { return open; }

    /** The argument list that starts the dialog for a request: kdialog in a KDE session or
        without zenity, else zenity, as JUCE's own chooser starts them, attached to the owner's
        window; empty when neither is on PATH. The start location is given as an absolute path,
        so no working folder changes. */
    static juce::StringArray dialogCommandFor (const KvFileChooserRequest& request);

    /** The host's top-level window holding the owner's (0 without one on screen): the dialog is
        kept above it (KvDialogWindowKeeper). */
    static juce::uint64 parentWindowOf (const juce::Component* owner);

    /** This process's environment for the dialog, with WINDOWID naming the parent window (and
        none inherited from whatever started the host when there is no window). */
    static std::vector<std::string> dialogEnvironment (juce::uint64 parentWindow);

protected:
    /** Opens JUCE's own browser for the request; its answer goes to browserAnswered(). False
        when it cannot be shown (no display). */
    virtual bool openBrowser (const KvFileChooserRequest& request);
    void browserAnswered (const juce::File& result);

private:
    struct Answer
    {
        juce::File chosen;
        juce::String refusal;
    };

    /** What a dialog that ended with exit code 0 printed: nothing is a cancel; else a path and
        at most one line end after it, the path absolute and valid UTF-8. */
    static Answer answerFrom (const juce::MemoryBlock& output, KvFileChooserRequest::Mode mode);
    /** JUCE's browser's answer, refused where JUCE's decoding named another file than the one shown. */
    static Answer answerFrom (const juce::File& result, KvFileChooserRequest::Mode mode);

    void timerCallback() override;
    /** The dialog failed: JUCE's browser takes over, or the user is told. */
    void fallBackToBrowser();
    void finish (const Answer& answer);

    std::unique_ptr<KvDialogProcess> dialog;
    KvDialogWindowKeeper dialogWindow;
    KvFileChooserRequest request;
    Callback pending;
    // JUCE's browser is kept after its callback (JUCE is still inside it then) until the next request.
    std::unique_ptr<juce::FileChooser> chooser;
    bool open = false;
    JUCE_DECLARE_WEAK_REFERENCEABLE (KvDesktopFileChooser)
};

/** Starts xdg-open with the folder as its one argument: no shell ever sees the path. It starts
    as the dialogs do (KvDialogProcess), with its output to /dev/null and not ended with the host. */
class KvXdgFolderOpener : public KvFolderOpener
{
public:
    bool openFolder (const juce::File& folder) override;

    /** The argument list that starts the file manager on a folder. */
    static juce::StringArray commandFor (const juce::File& folder);
    /** The executable of that name in a folder of PATH, or juce::File(). */
    static juce::File findOnPath (const juce::String& executableName);

private:
    /** Started viewers, kept until they end so that each one is collected; one still running
        when this goes is left to itself. */
    juce::OwnedArray<KvDialogProcess> started;
};
