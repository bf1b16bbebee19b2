#pragma once

#include "KvPluginMenuServices.h"
#include "KvZENTRA_PluginMenuPresetHandler.h"

class KvzentraAudioProcessor;
struct KvPresetIdentity;

/**
    Everything the window's plug-in menu, preset button and previous/next buttons do: the menus,
    saving, initialising, the preset folder, the window size, the web pages and the about box,
    and loading the chosen preset. The editor owns one and forwards to it; it outlives no part
    of the editor, and no menu, chooser or message-box callback reaches it once it is gone.
*/
class KvZENTRA_PluginMenuCommands
{
public:
    /** editor: the window (sized by "Reset Window Size", watched while a menu is open, and the
        component message boxes belong to); presets: the editor's preset handler. */
    KvZENTRA_PluginMenuCommands (KvzentraAudioProcessor& processor, juce::Component& editor,
                                 KvZENTRA_PluginMenuPresetHandler& presets, KvPluginMenuServices services);
    ~KvZENTRA_PluginMenuCommands();

    /** The plug-in menu: the items and separators of pluginMenuItems, drawn by the given look. */
    static juce::PopupMenu buildPluginMenu (juce::LookAndFeel* look);

    /** The options a menu opens with at the button, for a window of the editor's current size. */
    juce::PopupMenu::Options pluginMenuOptions (juce::Button& button) const;
    juce::PopupMenu::Options presetMenuOptions (juce::Button& button) const;

    /** "plugin_menu": opens the plug-in menu at the button; a chosen item goes to
        handlePluginMenuResult. The button's toggle state is switched off (without notification)
        once the menu has gone, whether an item was chosen, the menu was dismissed or not shown. */
    void showPluginMenu (juce::Button& button);

    /** "button_preset": opens the preset menu when the preset folder holds presets; a chosen
        preset is loaded. The toggle state goes off as for the plug-in menu. The default preset
        folder is made here when it is missing, as by "Save as..." and "Open Preset Folder". */
    void showPresetMenu (juce::Button& button);

    /** "button_preset_left" (false) and "button_preset_right" (true): loads the previous or next
        preset of the preset folder, stepping from the current preset or, after "Initialize All
        Param Values" cleared it, from the preset loaded before; nothing without either or
        without a listed preset. */
    void loadAdjacentPreset (bool next);

    /** A menu result: a plug-in menu command, or the 1-based position of a preset. */
    void handlePluginMenuResult (int id);

    void savePreset();
    void savePresetAs();
    void initializeAllParamValues();
    void setPresetFolderLocation();
    void openPresetFolder();
    void resetWindowSize();
    void openWebPage (int menuItemId);
    void showAbout();

    /** Message boxes of the commands (one "OK" button, no title). */
    void showMessage (const juce::String& message);

private:
    void loadListedPreset (int presetId);
    void saveAsChosen (const juce::File& chosen);
    void writePreset (const juce::File& target, bool savedAs);
    /** Puts the change of name, path and the arrows' memory since before into the undo step. */
    void addPresetChangeToStep (const KvPresetIdentity& before);
    std::function<void (int)> menuResultHandler (juce::Button& button, std::function<void (KvZENTRA_PluginMenuCommands&, int)> action);
    /** Makes the folder when it is the missing default preset folder; returns it. */
    static juce::File madeIfDefault (const juce::File& folder);

    KvzentraAudioProcessor& processor;
    juce::Component& editor;
    KvZENTRA_PluginMenuPresetHandler& presets;
    KvPluginMenuServices services;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KvZENTRA_PluginMenuCommands)
    JUCE_DECLARE_NON_COPYABLE (KvZENTRA_PluginMenuCommands)
};
