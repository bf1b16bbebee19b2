#pragma once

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
};

class KvFileChooserService
{
public:
    virtual ~KvFileChooserService() = default;
    /** Opens a chooser; onChosen gets the chosen file or folder, or juce::File() when the user
        cancels. Returns false, and never calls back, while another chooser is still open. */
    virtual bool choose (const KvFileChooserRequest& request, std::function<void (const juce::File&)> onChosen) = 0;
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

    /** The real desktop: JUCE's menus, FileChooser (zenity or kdialog when installed, else
        JUCE's own browser), AlertWindow, xdg-open and the default browser. */
    static KvPluginMenuServices createForDesktop();
};

//==============================================================================
/** The real chooser: owns its juce::FileChooser, so that destroying the service closes an open
    dialog (or ends zenity/kdialog) without a callback. */
class KvDesktopFileChooser : public KvFileChooserService
{
public:
    bool choose (const KvFileChooserRequest& request, std::function<void (const juce::File&)> onChosen) override;
    bool isOpen() const noexcept { return open; }

private:
    // Kept after its callback (JUCE is still inside the chooser then) until the next request.
    std::unique_ptr<juce::FileChooser> chooser;
    bool open = false;
    JUCE_DECLARE_WEAK_REFERENCEABLE (KvDesktopFileChooser)
};

/** Starts xdg-open with the folder as its one argument: no shell ever sees the path. */
class KvXdgFolderOpener : public KvFolderOpener
{
public:
    bool openFolder (const juce::File& folder) override;

    /** The argument list that starts the file manager on a folder. */
    static juce::StringArray commandFor (const juce::File& folder);
    /** The executable of that name in a folder of PATH, or juce::File(). */
    static juce::File findOnPath (const juce::String& executableName);

private:
    /** Started viewers, kept until they end so that each one is waited for. */
    juce::OwnedArray<juce::ChildProcess> started;
};
