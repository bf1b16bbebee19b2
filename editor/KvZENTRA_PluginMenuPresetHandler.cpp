/*
 * Builds the preset menu from a scan of the preset folder and keeps presetFilePaths, the list
 * behind it, then steps through and loads entries of that list by menu id. Menu id n stands for
 * presetFilePaths[n - 1]. Each call to buildPresetMenu refills the list, and stepPreset calls it
 * too, so the arrows and the menu count ids against the same fresh scan. loadPreset checks an id
 * against the list's size before using it. A scan that stops early adds a disabled note, worded by
 * listCutNote.
 */
#include "KvZENTRA_PluginMenuPresetHandler.h"
#include "KvPresetFile.h"
#include "KvPresetFolderScan.h"
#include "core/KvzentraAudioProcessor.h"
#include "lookandfeel/KvColourSettings.h"

namespace
{
    // Colours given to the shared menu look at construction, for both pop-up menu and combo box
    // parts.
    constexpr KvColourSetting popupMenuColours[] = {
        { juce::PopupMenu::backgroundColourId,            0xfedddddd },
        { juce::PopupMenu::textColourId,                  0xff393939 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x77000000 },
        { juce::PopupMenu::highlightedTextColourId,       0xffeeeeee },
        { juce::PopupMenu::headerTextColourId,            0xdd121212 },
        { juce::ComboBox::backgroundColourId,             0xff9f9f9f },
        { juce::ComboBox::arrowColourId,                  0xff454545 },
        { juce::ComboBox::textColourId,                   0xff363636 },
        { juce::ComboBox::buttonColourId,                 0xffcccccc },
    };
}

// The addresses are given at construction: HyperlinkButton::setURL assigns a URL, whose empty
// post data JUCE 7.0.5 copies with memcpy from a null pointer (undefined behaviour).
KvZENTRA_PluginMenuPresetHandler::KvZENTRA_PluginMenuPresetHandler (const KvWebAddresses& webAddresses)
    : homePageLink ({}, juce::URL (webAddresses.homePage)),
      manualPageLink ({}, juce::URL (webAddresses.manualPage)),
      contactPageLink ({}, juce::URL (webAddresses.contactPage))
{
    applyColourSettings (*popupMenuLaf, popupMenuColours);
}

KvZENTRA_PluginMenuPresetHandler::~KvZENTRA_PluginMenuPresetHandler()
{
    presetFilePaths.clear();
}

juce::PopupMenu KvZENTRA_PluginMenuPresetHandler::buildPresetMenu (const juce::String& presetFolderPath)
{
    // Each id is the list's size plus one when its item is added, so the list must start empty or
    // every id would point past stale paths.
    presetFilePaths.clear();

    juce::PopupMenu menu;
    menu.setLookAndFeel (popupMenuLaf.get());

    const auto listing = KvPresetFolderScan::scan (KvPresetFile::folderAt (presetFolderPath));

    auto addPresets = [this] (juce::PopupMenu& target, const juce::Array<juce::File>& presets)
    {
        for (const auto& preset : presets)
        {
            // Ids run on across sub-menus in the order they are added: with one sub-folder of two
            // presets and one root preset, the sub-folder's presets get 1 and 2 and the root
            // preset gets 3.
            target.addItem (presetFilePaths.size() + 1, preset.getFileNameWithoutExtension(), true, false);
            presetFilePaths.add (preset.getFullPathName());
        }
    };

    for (const auto& folder : listing.folders)
    {
        juce::PopupMenu subMenu;
        subMenu.setLookAndFeel (popupMenuLaf.get());
        addPresets (subMenu, folder.presets);
        menu.addSubMenu (folder.folder.getFileName(), subMenu, true);
    }

    addPresets (menu, listing.rootPresets);

    // The note is disabled, so its id never comes back as a chosen result.
    if (! listing.complete)
    {
        menu.addSeparator();
        menu.addItem (PluginMenuItemId::presetListCut, listCutNote (listing), false, false);
    }

    return menu;
}

juce::String KvZENTRA_PluginMenuPresetHandler::listCutNote (const KvPresetFolderScan& listing)
{
    juce::StringArray stops;
    if (listing.entryLimitReached)
        stops.add (juce::String (PresetMenuText::entryLimitReached).replace ("%1", juce::String (listing.limits.maxEntries)));
    if (listing.lookupLimitReached)
        stops.add (juce::String (PresetMenuText::lookupLimitReached).replace ("%1", juce::String (listing.limits.maxLookups)));
    if (listing.folderLimitReached)
        stops.add (juce::String (PresetMenuText::folderLimitReached).replace ("%1", juce::String (listing.limits.maxFolders)));
    if (listing.depthLimitReached)
        stops.add (juce::String (PresetMenuText::depthLimitReached).replace ("%1", juce::String (listing.limits.maxDepth)));

    // When no left-out count is known, only the general note and the stop reasons are shown.
    if (listing.presetsLeftOut == 0)
        return "(" + juce::String (PresetMenuText::notEveryPresetListed) + stops.joinIntoString (PresetMenuText::partSeparator) + ")";

    int listed = 0;
    for (const auto& folder : listing.folders)
        listed += folder.presets.size();
    listed += listing.rootPresets.size();

    // The count of listed and left-out presets goes first, marked as a lower bound when the walk
    // itself stopped.
    stops.insert (0, juce::String (listing.walkStopped ? PresetMenuText::atLeastPresetsLeftOut : PresetMenuText::presetsLeftOut)
                         .replace ("%1", juce::String (listed))
                         .replace ("%2", juce::String (listing.presetsLeftOut)));
    return "(" + stops.joinIntoString (PresetMenuText::partSeparator) + ")";
}

int KvZENTRA_PluginMenuPresetHandler::stepPreset (bool next, const juce::String& currentPresetPath,
                                                  const juce::String& presetFolderPath)
{
    if (currentPresetPath.isEmpty())
        return 0;

    buildPresetMenu (presetFolderPath);

    const int n = presetFilePaths.size();
    if (n == 0)
        return 0;

    // A current path that is no longer listed keeps the last known index. Without an index yet
    // (-1), next gives id 1 and previous gives id n.
    if (const int found = presetFilePaths.indexOf (currentPresetPath); found >= 0)
        currentPresetIndex = found;

    const int c = currentPresetIndex;
    // With n = 5: from index 4, next wraps to 0 and returns 1; from index 0, previous wraps to 4
    // and returns 5.
    const int position = next ? (c < n - 1 ? c + 1 : 0)
                              : (c > 0 ? c - 1 : n - 1);

    currentPresetIndex = position;
    return position + 1;
}

KvZENTRA_PluginMenuPresetHandler::PresetLoad KvZENTRA_PluginMenuPresetHandler::loadPreset (KvzentraAudioProcessor& processor,
                                                                                          int presetId)
{
    // This check comes before any change, so notListed leaves the processor untouched.
    if (presetId < 1 || presetId > presetFilePaths.size())
        return PresetLoad::notListed;

    // Once the user loads presets in this instance, the channel and its lock are the user's.
    processor.applyChannelSettingsOnLoad = false;

    // Listed as the kernel finds it: not folded again by JUCE.
    const auto file = juce::File::createFileWithoutCheckingPath (presetFilePaths[presetId - 1]);

    // With the path cleared, and the caller clearing the path kept from before an init, the arrows
    // have nothing to step from until another preset loads.
    if (! file.existsAsFile())
    {
        processor.curPresetPath.clear();
        return PresetLoad::missing;
    }

    auto element = KvPresetFile::read (file);
    // A file that cannot be read and one the processor refuses both give notAPreset. The channel
    // setting above stays off either way.
    if (element == nullptr || ! processor.loadPreset (*element, file))
        return PresetLoad::notAPreset;

    return PresetLoad::loaded;
}
