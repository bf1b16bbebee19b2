#pragma once

#include <array>

/** The plug-in menu's items, the texts its commands show and the web addresses it opens. */
namespace PluginMenuItemId
{
    // Results are dispatched on these values; every other positive result is a preset id.
    constexpr int save = 100000001;
    constexpr int saveAs = 100000002;
    constexpr int initializeAllParamValues = 100000003;
    constexpr int unusedItem4 = 100000004;   // accepted, does nothing
    constexpr int unusedItem5 = 100000005;   // accepted, does nothing
    constexpr int setPresetFolderLocation = 100000006;
    constexpr int openPresetFolder = 100000007;
    constexpr int visitHomePage = 100000008;
    constexpr int goToManualPage = 100000009;
    constexpr int bugReport = 100000010;
    constexpr int about = 100000013;
    constexpr int resetWindowSize = 100000014;

    // The disabled last entry of a preset menu that does not list every preset.
    constexpr int presetListCut = 100000016;
}

struct PluginMenuItem
{
    int id;
    const char* text;
    bool separatorAfter;
};

/** The items in menu order (the ids are not ascending in that order). */
inline constexpr std::array<PluginMenuItem, 10> pluginMenuItems { {
    { PluginMenuItemId::save,                     "Save",                        false },
    { PluginMenuItemId::saveAs,                   "Save as...",                  true },
    { PluginMenuItemId::initializeAllParamValues, "Initialize All Param Values", true },
    { PluginMenuItemId::setPresetFolderLocation,  "Set Preset Folder Location",  false },
    { PluginMenuItemId::openPresetFolder,         "Open Preset Folder",          true },
    { PluginMenuItemId::resetWindowSize,          "Reset Window Size",           true },
    { PluginMenuItemId::visitHomePage,            "Visit KV-Plugins",            false },
    { PluginMenuItemId::goToManualPage,           "Go to Manual Page",           false },
    { PluginMenuItemId::bugReport,                "Bug Report",                  true },
    { PluginMenuItemId::about,                    "About",                       false },
} };

/** Where the web items lead. Empty while no site exists: the item then says so instead of
    opening nothing. Only https addresses of our own belong here: the browser is started through
    a shell by JUCE, so an address must never come from outside. */
struct KvWebAddresses
{
    const char* homePage;
    const char* manualPage;
    const char* contactPage;
};

inline constexpr KvWebAddresses ourWebAddresses { "", "", "" };

namespace PluginMenuText
{
    constexpr const char* savePresetAsTitle = "save preset as...";
    constexpr const char* choosePresetFolderTitle = "select Preset Folder of KV-ZENTRA_free";
    constexpr const char* presetFolderNotFound = "Preset Folder not found";
    constexpr const char* couldNotOpenPresetFolder = "Could not open Preset Folder";
    constexpr const char* couldNotLoadPreset = "Could not load preset";
    constexpr const char* couldNotSavePreset = "Could not save preset";
    constexpr const char* couldNotSetPresetFolder = "Could not set Preset Folder";
    constexpr const char* reasonSeparator = ": ";
    constexpr const char* chosenNameNotAPath = "the file dialog gave no full path";
    constexpr const char* chosenNameNotUtf8 = "the chosen name is not valid UTF-8";
    constexpr const char* chosenFolderNotFound = "the chosen folder is not found under the name the file browser gives it";
    constexpr const char* chosenNameTooLong = "the file dialog's answer is longer than any path; the dialog was closed";
    constexpr const char* chosenNameIsAFolder = "the chosen name is a folder, not a file name";
    constexpr const char* chosenFolderIsAFile = "the chosen name is a file, not a folder";
    constexpr const char* chosenFolderMissing = "the chosen folder does not exist";
    constexpr const char* noFileDialog = "no file dialog could be shown";
    constexpr const char* fileDialogAlreadyOpen = "A file dialog is already open. Finish or cancel it first.";
    constexpr const char* replaceExistingPreset = " already exists. Do you want to replace it?";
    constexpr const char* replaceButton = "Replace";
    constexpr const char* cancelButton = "Cancel";
    constexpr const char* okButton = "OK";
    constexpr const char* noWebAddress = "No web page is set for this item yet.";
    constexpr const char* aboutProduct = "KV-ZENTRA_free";
    constexpr const char* aboutDescription = "Free MIDI step sequencer by KV-Plugins\nLicence: GPL-3.0-or-later";
}

/** The note at the end of a preset menu that does not list every preset, in parentheses: what
    was left out (%1 is the number listed, %2 the number found but not listed), then which bound
    stopped the listing (%1 is the bound), parts joined by "; ". */
namespace PresetMenuText
{
    constexpr const char* presetsLeftOut = "only the first %1 presets are listed, %2 more are not";
    constexpr const char* atLeastPresetsLeftOut = "only the first %1 presets are listed, at least %2 more are not";
    constexpr const char* notEveryPresetListed = "not every preset is listed: ";
    constexpr const char* entryLimitReached = "the listing stopped after %1 folder entries";
    constexpr const char* lookupLimitReached = "the listing stopped after following %1 links";
    constexpr const char* folderLimitReached = "only the first %1 folders are read";
    constexpr const char* depthLimitReached = "folders more than %1 levels deep are not read";
    constexpr const char* partSeparator = "; ";
}
