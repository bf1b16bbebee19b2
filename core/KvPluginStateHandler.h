#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "KvSharedString.h"
#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** What belongs to the user rather than to a song (window size, preset folder,
    MIDI note assignments), the values shared with the window, and the channel-lock flags. */
class KvPluginStateHandler : private juce::Value::Listener
{
public:
    static constexpr int defaultWidth = 1126;
    static constexpr int defaultHeight = 432;
    static constexpr int defaultTransposeCentreNote = 60;
    static constexpr int defaultBaseMidiNote = 36;
    static constexpr int noRetriggerNote = -1;
    static constexpr int numTransposeSteps = 25;
    static constexpr int numRetriggerNotes = 3;

    // The window's size limits; a stored size is brought inside them.
    static constexpr int minWindowWidth = 500, minWindowHeight = 192;
    static constexpr int maxWindowWidth = 6260, maxWindowHeight = 2400;
    /** The longest path a settings file or a state keeps: one that can be opened has at most
        4,095 bytes, and anything longer, written back escaped, could outgrow what the readers take. */
    static constexpr size_t maxStoredPathBytes = 4096;

    KvPluginStateHandler();
    ~KvPluginStateHandler() override;

    struct WindowSize
    {
        int width, height;
    };

    /** A size the window can open at: a side that is not positive gives the default size,
        anything else is brought inside the window's limits. */
    WindowSize usableWindowSize (int width, int height) const noexcept;

    /** The current preset name, safe to read on any thread (hosts ask for it on theirs). */
    juce::String getPresetName() const;
    /** Sets the preset name from any thread; presetNameValue follows on the message thread. */
    void setPresetName (const juce::String& name);
    /** Message thread: hands a name set on another thread to presetNameValue. */
    void publishPendingPresetName();

    /** Reads the settings file once at start-up and writes back what it had to repair (or
        creates the file). A file that is there but cannot be read is left as it is: the instance
        runs on the defaults and says why on standard error.

        Every write re-reads the file and changes only the writer's own keys, under the settings
        lock (a lock file beside the settings file), so that other processes' changes are not
        lost. The caller waits a short, bounded time for the lock; a write that does not get it
        is kept and made as soon as the lock is free (a later one of the same kind replaces it).
        Where no lock can be taken at all (something other than a regular file at its path) the
        write is not made, and standard error says so. A lock file removed or replaced while it
        is held is found before the file is replaced: the write is read and made again under the
        lock file then at the path. A settings folder that cannot be made or used is reported
        with its reason, and the instance runs on the defaults.
        An unreadable file met by a write is first renamed aside (".unreadable-<time>" after its
        name), never overwritten. Reading needs no lock: the file is only ever replaced whole. */
    void loadSettings();
    /** Stores the current window size in the settings file. */
    void saveWindowSize();
    /** Stores the MIDI note assignments in the settings file. */
    void saveMidiSettings();
    /** Makes the folder the preset folder and stores it in the settings file. */
    void savePresetFolder (const juce::String& folderPath);

    /** "KV-ZENTRA_free.settings", shared by every instance of the plug-in. */
    static juce::File getSettingsFile();
    /** Where presets live unless the user chose another folder. */
    static juce::File getDefaultPresetFolder();
    /** HOME when it is an absolute path in valid UTF-8, else the account's home folder. JUCE reads
        HOME itself and decodes overlong forms in it (and writes past its buffer for them). */
    static juce::File getHomeFolder();
    /** JUCE's desktop folder, found through HOME, when HOME is valid; else getHomeFolder(). */
    static juce::File getDesktopFolder();

    /** Written by the window and state restores, read when hosts save the state on their threads. */
    KvSharedString curPresetPath;
    /** Folder of the last preset saved with "Save as..."; kept for this instance only. */
    juce::String lastPresetSaveFolder;
    /** The preset loaded before "Initialize All Param Values" cleared the current path, while no
        other has taken its place: the preset arrows go on from it. Message thread only; kept
        here so that it outlives the window. */
    juce::String presetPathBeforeInit;
    juce::Value presetNameValue;
    juce::Value presetFolderValue;
    int skinColour = 0;
    int defaultWindowWidth = defaultWidth, defaultWindowHeight = defaultHeight;
    int windowWidth = defaultWidth, windowHeight = defaultHeight;

    // Written on the message thread, read by the audio thread.
    std::atomic<int> midiTransposeCentreNote { defaultTransposeCentreNote };
    std::array<float, numTransposeSteps> transposeValueTable {};
    std::atomic<bool> midiTransposeEnabled { false };
    std::array<std::atomic<int>, numRetriggerNotes> retriggerNotes { { { noRetriggerNote }, { noRetriggerNote }, { noRetriggerNote } } };
    std::atomic<int> baseMidiNote { defaultBaseMidiNote };

    juce::Value rootNoteValue;
    juce::Value scaleValue;
    std::atomic<bool> midiChannelLocked { false };
    std::atomic<bool> applyChannelSettingsOnLoad { true };

private:
    void valueChanged (juce::Value&) override;

    // presetNameValue is a juce::Value, which only the message thread may touch; hosts save and
    // restore state on threads of their own, so they go through this copy.
    mutable juce::SpinLock presetNameLock;
    juce::String presetNameCopy;
    juce::String pendingPresetName;
    bool presetNamePending = false;

    enum class SettingsWriter { loadSettings, saveWindowSize, saveMidiSettings, savePresetFolder };
    struct SettingsChange;
    struct SettingsUpdate;
    class SettingsWrites;

    /** The document a writer makes when there is no settings file: its keys in its order. */
    std::unique_ptr<juce::XmlElement> newSettingsDocument (SettingsWriter writer, const juce::String& presetFolder) const;
    /** The preset folder a new settings file keeps: the current one, or the default when there is none. */
    juce::String presetFolderForNewFile() const;
    /** Hands the writer's changes to this process's settings writes (see loadSettings()); a
        missing file is created from the writer's new document, with this preset folder. */
    void storeSettings (SettingsWriter writer, std::vector<SettingsChange> changes, const juce::String& presetFolder);

    /** Shared by every instance in the process, so that all wait for the lock in one queue. */
    std::shared_ptr<SettingsWrites> settingsWrites;
    /** Tells this instance's queued updates from other instances'. */
    const juce::uint32 settingsSource;

    JUCE_DECLARE_NON_COPYABLE (KvPluginStateHandler)
};
