#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "KvPluginMenuTable.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox.h"

class KvzentraAudioProcessor;
struct KvPresetFolderScan;

/**
    The preset side of the window, a base of the editor: the list of preset files behind the
    preset menu and the previous/next buttons, the look of both pop-up menus and the three
    hidden web links of the plug-in menu. Message thread only.
*/
class KvZENTRA_PluginMenuPresetHandler
{
public:
    /** The link buttons take their addresses here (an empty one: the item says it has none). */
    explicit KvZENTRA_PluginMenuPresetHandler (const KvWebAddresses& webAddresses = ourWebAddresses);
    virtual ~KvZENTRA_PluginMenuPresetHandler();

    /** Refills presetFilePaths from the disk and returns the preset menu: one sub-menu per
        visible folder below the preset folder (under its own name, in path order), then the
        folder's own presets. Item n loads presetFilePaths[n - 1]. When the folder holds more
        than the menu lists, a disabled entry at the end says so. */
    juce::PopupMenu buildPresetMenu (const juce::String& presetFolderPath);

    /** The menu id (1..N) of the preset after (next) or before the current one, wrapping
        around, after refreshing the list; 0 when there is no current path or no preset. */
    int stepPreset (bool next, const juce::String& currentPresetPath, const juce::String& presetFolderPath);

    enum class PresetLoad
    {
        loaded,
        notListed,    // no preset has this id: nothing happened
        missing,      // the file is gone: nothing loaded, the current path is now empty
        notAPreset    // not a regular file holding a preset: nothing loaded, path and name kept
    };

    /** Loads the preset with menu id n into the processor. Whatever happens to a listed id, the
        processor stops applying the stored output channel and its lock from then on. */
    PresetLoad loadPreset (KvzentraAudioProcessor& processor, int presetId);

    juce::StringArray presetFilePaths;
    int currentPresetIndex = -1;
    int lastPresetMenuResult = 0;

    juce::HyperlinkButton homePageLink, manualPageLink, contactPageLink;
    /** The look of both menus. Each menu's result callback holds a share of it: JUCE deletes a
        menu's window before its callback, so the look outlives every menu drawn with it, also
        one still open when the window closes. */
    const std::shared_ptr<KvZENTRA_CLAF_FlatComboBox> popupMenuLaf = std::make_shared<KvZENTRA_CLAF_FlatComboBox>();

private:
    static juce::String listCutNote (const KvPresetFolderScan& listing);

    JUCE_DECLARE_NON_COPYABLE (KvZENTRA_PluginMenuPresetHandler)
};
