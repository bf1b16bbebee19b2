#include "KvZENTRA_PluginMenuCommands.h"
#include "KvPluginMenuTable.h"
#include "KvPresetFile.h"
#include "core/KvPresetIdentity.h"
#include "files/KvShownName.h"
#include "files/KvXmlFile.h"
#include "core/KvzentraAudioProcessor.h"

namespace
{
    // Fractions of the window for the menus' sizes, truncated.
    constexpr float pluginMenuMinimumWidth = 0.23f;
    constexpr float presetMenuMinimumWidth = 0.18f;
    constexpr float menuItemHeight = 0.07f;
    constexpr int pluginMenuMaximumColumns = 16;
    constexpr int presetMenuMaximumColumns = 8;

    // "Initialize All Param Values" resets the steps, the row settings and swing; the three
    // placeholders before and the MIDI switches, channel and lock after keep their values.
    constexpr int firstInitialisedIndex = ParamLayout::firstStepIndex;
    constexpr int lastInitialisedIndex = ParamLayout::swingAmount;
    constexpr const char* initialisedPresetName = "init*";

    /** Switches a menu button off when the last copy of its menu's callback goes: after the
        chosen command, on dismissal, and also when JUCE drops the callback of a menu it did not
        show (an empty menu), which it never calls. */
    struct ButtonSwitchOff
    {
        explicit ButtonSwitchOff (juce::Button& b) : button (&b) {}
        ~ButtonSwitchOff()
        {
            if (button != nullptr)
                button->setToggleState (false, juce::dontSendNotification);
        }

        juce::Component::SafePointer<juce::Button> button;
        JUCE_DECLARE_NON_COPYABLE (ButtonSwitchOff)
    };

    juce::PopupMenu::Options menuOptions (const juce::Component& editor, juce::Button& button,
                                          float minimumWidthFraction, int maximumColumns)
    {
        const int minimumWidth = (int) ((float) editor.getWidth() * minimumWidthFraction);
        const int itemHeight = (int) ((float) editor.getHeight() * menuItemHeight);

        return juce::PopupMenu::Options()
            .withParentComponent (button.getTopLevelComponent())
            .withTargetComponent (&button)
            .withMinimumWidth (minimumWidth)
            .withMaximumNumColumns (maximumColumns)
            .withStandardItemHeight (itemHeight);
    }
}

//==============================================================================
KvZENTRA_PluginMenuCommands::KvZENTRA_PluginMenuCommands (KvzentraAudioProcessor& p, juce::Component& e,
                                                          KvZENTRA_PluginMenuPresetHandler& h, KvPluginMenuServices s)
    : processor (p), editor (e), presets (h), services (std::move (s))
{
    jassert (services.menus != nullptr && services.fileChooser != nullptr && services.messageBoxes != nullptr
             && services.folderOpener != nullptr && services.urlLauncher != nullptr);
}

KvZENTRA_PluginMenuCommands::~KvZENTRA_PluginMenuCommands()
{
    masterReference.clear();
}

//==============================================================================
juce::PopupMenu KvZENTRA_PluginMenuCommands::buildPluginMenu (juce::LookAndFeel* look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);

    for (const auto& item : pluginMenuItems)
    {
        menu.addItem (item.id, item.text, true, false);

        if (item.separatorAfter)
            menu.addSeparator();
    }

    return menu;
}

juce::PopupMenu::Options KvZENTRA_PluginMenuCommands::pluginMenuOptions (juce::Button& button) const
{
    return menuOptions (editor, button, pluginMenuMinimumWidth, pluginMenuMaximumColumns).withDeletionCheck (editor);
}

juce::PopupMenu::Options KvZENTRA_PluginMenuCommands::presetMenuOptions (juce::Button& button) const
{
    return menuOptions (editor, button, presetMenuMinimumWidth, presetMenuMaximumColumns).withDeletionCheck (editor);
}

std::function<void (int)> KvZENTRA_PluginMenuCommands::menuResultHandler (juce::Button& button,
                                                                          std::function<void (KvZENTRA_PluginMenuCommands&, int)> action)
{
    auto switchOff = std::make_shared<ButtonSwitchOff> (button);

    // The menu's look goes with this callback, after the menu's window.
    return [weakThis = juce::WeakReference<KvZENTRA_PluginMenuCommands> (this), switchOff, action,
            look = presets.popupMenuLaf] (int result)
    {
        if (auto* self = weakThis.get())
            action (*self, result);
    };
}

void KvZENTRA_PluginMenuCommands::showPluginMenu (juce::Button& button)
{
    auto onResult = menuResultHandler (button, [] (KvZENTRA_PluginMenuCommands& self, int result)
    {
        if (result > 0)
            self.handlePluginMenuResult (result);
    });

    services.menus->show (buildPluginMenu (presets.popupMenuLaf.get()), pluginMenuOptions (button), std::move (onResult));
}

void KvZENTRA_PluginMenuCommands::showPresetMenu (juce::Button& button)
{
    auto onResult = menuResultHandler (button, [] (KvZENTRA_PluginMenuCommands& self, int result)
    {
        self.presets.lastPresetMenuResult = result;

        if (result > 0)
            self.handlePluginMenuResult (result);
    });

    const auto folder = processor.presetFolderValue.toString();
    if (folder.isEmpty())
        return;

    madeIfDefault (KvPresetFile::folderAt (folder));
    presets.lastPresetMenuResult = 0;
    auto menu = presets.buildPresetMenu (folder);

    if (presets.presetFilePaths.isEmpty())
        return;

    services.menus->show (menu, presetMenuOptions (button), std::move (onResult));
}

void KvZENTRA_PluginMenuCommands::loadAdjacentPreset (bool next)
{
    const juce::String current = processor.curPresetPath;

    if (current.isNotEmpty())
        processor.presetPathBeforeInit.clear();

    const auto folder = processor.presetFolderValue.toString();
    madeIfDefault (KvPresetFile::folderAt (folder));

    const int id = presets.stepPreset (next, current.isNotEmpty() ? current : processor.presetPathBeforeInit, folder);

    if (id >= 1 && id <= presets.presetFilePaths.size())
        handlePluginMenuResult (id);
}

//==============================================================================
void KvZENTRA_PluginMenuCommands::handlePluginMenuResult (int id)
{
    // Initialising and loading a preset are one undo step each.
    const KvUndoSteps::ScopedEdit edit (processor.undoSteps.get());

    switch (id)
    {
        case PluginMenuItemId::save:                     savePreset(); break;
        case PluginMenuItemId::saveAs:                   savePresetAs(); break;
        case PluginMenuItemId::initializeAllParamValues: initializeAllParamValues(); break;
        case PluginMenuItemId::unusedItem4:
        case PluginMenuItemId::unusedItem5:              break;
        case PluginMenuItemId::setPresetFolderLocation:  setPresetFolderLocation(); break;
        case PluginMenuItemId::openPresetFolder:         openPresetFolder(); break;
        case PluginMenuItemId::resetWindowSize:          resetWindowSize(); break;
        case PluginMenuItemId::visitHomePage:
        case PluginMenuItemId::goToManualPage:
        case PluginMenuItemId::bugReport:                openWebPage (id); break;
        case PluginMenuItemId::about:                    showAbout(); break;
        default:                                         loadListedPreset (id); break;
    }
}

void KvZENTRA_PluginMenuCommands::loadListedPreset (int presetId)
{
    using Load = KvZENTRA_PluginMenuPresetHandler::PresetLoad;
    const auto before = KvPresetIdentity::of (processor);
    const auto result = presets.loadPreset (processor, presetId);

    if (result != Load::notListed)
        processor.presetPathBeforeInit.clear();

    // A load that failed changed no value: it is no step to take back.
    if (result == Load::loaded)
        addPresetChangeToStep (before);

    if (result == Load::missing || result == Load::notAPreset)
        showMessage (PluginMenuText::couldNotLoadPreset);
}

void KvZENTRA_PluginMenuCommands::addPresetChangeToStep (const KvPresetIdentity& before)
{
    // Undo takes back the name and path with the values, so that "Save" after it writes to the
    // preset whose values are showing, or asks for a name.
    if (auto after = KvPresetIdentity::of (processor); after != before)
        processor.undoSteps->addToStep (std::make_unique<KvPresetIdentityChange> (processor, before, std::move (after)));
}

//==============================================================================
void KvZENTRA_PluginMenuCommands::savePreset()
{
    // The path may come from a project made elsewhere: write only over a preset that is there.
    const auto target = KvPresetFile::existingPresetAt (processor.curPresetPath);

    if (target == juce::File())
    {
        savePresetAs();
        return;
    }

    writePreset (target, false);
}

void KvZENTRA_PluginMenuCommands::savePresetAs()
{
    const auto startFolder = processor.lastPresetSaveFolder.isNotEmpty() ? processor.lastPresetSaveFolder
                                                                         : processor.presetFolderValue.toString();

    // A start that is not a folder would open the chooser in its parent with its name typed in.
    KvFileChooserRequest request;
    request.title = PluginMenuText::savePresetAsTitle;
    request.initialLocation = KvPresetFile::nearestExistingFolder (madeIfDefault (KvPresetFile::folderAt (startFolder)));
    request.pattern = juce::String ("*") + KvPresetFile::extension;
    request.mode = KvFileChooserRequest::Mode::saveFile;
    request.owner = &editor;

    auto onChosen = [weakThis = juce::WeakReference<KvZENTRA_PluginMenuCommands> (this)] (const juce::File& chosen,
                                                                                      const juce::String& refusal)
    {
        if (auto* self = weakThis.get())
        {
            if (refusal.isNotEmpty())
                self->showMessage (juce::String (PluginMenuText::couldNotSavePreset) + PluginMenuText::reasonSeparator + KvShownName::of (refusal));
            else if (chosen != juce::File())
                self->saveAsChosen (chosen);
        }
    };

    if (! services.fileChooser->choose (request, std::move (onChosen)))
        showMessage (PluginMenuText::fileDialogAlreadyOpen);
}

void KvZENTRA_PluginMenuCommands::saveAsChosen (const juce::File& chosen)
{
    const auto target = KvPresetFile::withPresetExtension (chosen);

    // The one question before a preset is replaced, naming the file written (extension added):
    // no dialog is asked to warn about the name typed.
    if (target.existsAsFile())
    {
        services.messageBoxes->askToConfirm (KvShownName::of (target.getFileName()) + PluginMenuText::replaceExistingPreset,
                                             PluginMenuText::replaceButton, &editor,
                                             [weakThis = juce::WeakReference<KvZENTRA_PluginMenuCommands> (this), target] (bool replace)
        {
            if (auto* self = weakThis.get())
                if (replace)
                    self->writePreset (target, true);
        });
        return;
    }

    writePreset (target, true);
}

void KvZENTRA_PluginMenuCommands::writePreset (const juce::File& target, bool savedAs)
{
    const auto name = KvXmlFile::withXmlCharacters (target.getFileNameWithoutExtension());
    const auto path = savedAs ? KvXmlFile::withReadableCharacters (target.getFullPathName()) : processor.curPresetPath;

    // The file carries its own name and path; the instance takes them only once it is written.
    if (const auto written = KvPresetFile::write (processor.createStateXml (name, path), target); written.failed())
    {
        // The reason may name a link or a folder on the way: a name must not fake a line of the box.
        showMessage (juce::String (PluginMenuText::couldNotSavePreset) + PluginMenuText::reasonSeparator + KvShownName::of (written.getErrorMessage()));
        return;
    }

    if (! savedAs)
    {
        processor.setPresetName (name);
        return;
    }

    // A step of its own, with no values in it: Undo then takes back the name and path only.
    const KvUndoSteps::ScopedEdit edit (processor.undoSteps.get());
    const auto before = KvPresetIdentity::of (processor);
    processor.presetPathBeforeInit.clear();
    processor.curPresetPath = path;
    processor.lastPresetSaveFolder = target.getParentDirectory().getFullPathName();
    processor.setPresetName (name);
    addPresetChangeToStep (before);
}

//==============================================================================
void KvZENTRA_PluginMenuCommands::initializeAllParamValues()
{
    const auto before = KvPresetIdentity::of (processor);
    auto* tree = processor.valueTreeState.get();
    const auto* ids = processor.parameterIDs.begin();

    for (int i = firstInitialisedIndex; i <= lastInitialisedIndex; ++i)
        KvParamBase::setParameterValueNotifyingHost (tree, ids, i, KvParamBase::getParameterDefault (tree, ids, i));

    processor.setPresetName (initialisedPresetName);

    // The values are no longer the loaded preset's: "Save" must not write them over it unasked.
    // The arrows still step from it.
    if (const juce::String loaded = processor.curPresetPath; loaded.isNotEmpty())
        processor.presetPathBeforeInit = loaded;

    processor.curPresetPath.clear();
    addPresetChangeToStep (before);
}

void KvZENTRA_PluginMenuCommands::setPresetFolderLocation()
{
    KvFileChooserRequest request;
    request.title = PluginMenuText::choosePresetFolderTitle;
    request.initialLocation = KvPluginStateHandler::getDesktopFolder();
    request.mode = KvFileChooserRequest::Mode::chooseFolder;
    request.owner = &editor;

    auto onChosen = [weakThis = juce::WeakReference<KvZENTRA_PluginMenuCommands> (this)] (const juce::File& chosen,
                                                                                      const juce::String& refusal)
    {
        if (auto* self = weakThis.get())
        {
            auto why = refusal;
            if (why.isEmpty() && chosen != juce::File() && ! chosen.isDirectory())
                why = chosen.exists() ? PluginMenuText::chosenFolderIsAFile : PluginMenuText::chosenFolderMissing;

            if (why.isNotEmpty())
                self->showMessage (juce::String (PluginMenuText::couldNotSetPresetFolder) + PluginMenuText::reasonSeparator + KvShownName::of (why));
            else if (chosen != juce::File())
                self->processor.savePresetFolder (KvXmlFile::withReadableCharacters (chosen.getFullPathName()));
        }
    };

    if (! services.fileChooser->choose (request, std::move (onChosen)))
        showMessage (PluginMenuText::fileDialogAlreadyOpen);
}

void KvZENTRA_PluginMenuCommands::openPresetFolder()
{
    const auto folder = madeIfDefault (KvPresetFile::folderAt (processor.presetFolderValue.toString()));

    if (! folder.isDirectory())
        showMessage (PluginMenuText::presetFolderNotFound);
    else if (! services.folderOpener->openFolder (folder))
        showMessage (PluginMenuText::couldNotOpenPresetFolder);
}

juce::File KvZENTRA_PluginMenuCommands::madeIfDefault (const juce::File& folder)
{
    // Only the default folder is ours to make: a folder the user chose and then removed is not
    // brought back behind their back.
    if (folder != juce::File() && folder == KvPluginStateHandler::getDefaultPresetFolder() && ! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

void KvZENTRA_PluginMenuCommands::resetWindowSize()
{
    editor.setBounds (editor.getX(), editor.getY(), processor.defaultWindowWidth, processor.defaultWindowHeight);
}

void KvZENTRA_PluginMenuCommands::openWebPage (int menuItemId)
{
    const juce::HyperlinkButton* link = menuItemId == PluginMenuItemId::visitHomePage  ? &presets.homePageLink
                                      : menuItemId == PluginMenuItemId::goToManualPage ? &presets.manualPageLink
                                      : menuItemId == PluginMenuItemId::bugReport      ? &presets.contactPageLink
                                                                                       : nullptr;
    if (link == nullptr)
        return;

    const auto url = link->getURL();

    if (url.toString (false).isEmpty())
        showMessage (PluginMenuText::noWebAddress);
    else
        services.urlLauncher->launch (url);
}

void KvZENTRA_PluginMenuCommands::showAbout()
{
    showMessage (juce::String (PluginMenuText::aboutProduct) + " " + processor.pluginVersion + "\n"
                 + PluginMenuText::aboutDescription);
}

void KvZENTRA_PluginMenuCommands::showMessage (const juce::String& message)
{
    services.messageBoxes->showMessage (message, &editor);
}
