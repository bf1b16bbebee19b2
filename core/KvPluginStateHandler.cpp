#include "KvPluginStateHandler.h"
#include "KvXmlFile.h"
#include "KvFileLock.h"
#include "KvNumberText.h"

namespace
{
    const char* const settingsRootTag = "KVZENTRAFREE";
    const char* const vendorFolderName = "KV-Plugins";
    const char* const settingsFileName = "KV-ZENTRA_free.settings";
    const char* const settingsLockSuffix = ".lock";
    /** A settings write takes milliseconds; a lock held longer belongs to a process that hangs,
        and the message thread must not wait on it for ever. */
    constexpr int settingsLockWaitMilliseconds = 3000;
    const char* const productFolderName = "KV-ZENTRA_free";

    namespace Key
    {
        const char* const presetLocation = "presetLocation";
        const char* const windowWidth = "window_width";
        const char* const windowHeight = "window_height";
        const char* const transposeCentre = "midisettings_transpassignednote";
        const char* const skinColour = "skincolor";
        const char* const retrigger[] = { "midisettings_retriggernote1", "midisettings_retriggernote2", "midisettings_retriggernote3" };
        const char* const baseMidiNote = "basemidinote";
    }

    constexpr int lowestNote = 0, highestNote = 127;

   #if ! JUCE_MAC
    /** An XDG base folder: the variable when it holds an absolute path, else the default below home. */
    juce::File xdgBaseFolder (const char* variable, const char* defaultBelowHome)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
        if (value.startsWithChar ('/'))
            return juce::File (value);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (defaultBelowHome);
    }
   #endif

    juce::File settingsFolder()
    {
       #if JUCE_MAC
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Application Support").getChildFile (vendorFolderName);
       #else
        return xdgBaseFolder ("XDG_CONFIG_HOME", ".config").getChildFile (vendorFolderName);
       #endif
    }

    int readInt (const juce::XmlElement& settings, const char* key, int valueWhenMissing)
    {
        return settings.hasAttribute (key) ? KvNumberText::readInt (settings.getStringAttribute (key)) : valueWhenMissing;
    }

    /** The settings document, or null when the file is missing, does not parse or is not ours:
        the callers then write a new file from the values in memory. */
    std::unique_ptr<juce::XmlElement> readSettingsDocument (const juce::File& file)
    {
        auto settings = KvXmlFile::parseFile (file);
        if (settings != nullptr && settings->getTagName() != settingsRootTag)
            return {};

        return settings;
    }

    juce::File settingsFileWithFolder()
    {
        const auto file = KvPluginStateHandler::getSettingsFile();
        const auto folder = file.getParentDirectory();

        // Failing here is noticed by nobody: the write after it fails too and the next one tries again.
        if (! folder.isDirectory())
            folder.createDirectory();

        return file;
    }

    /** Held around each read, change and write-back of the settings file, so that instances in
        other processes never write back a copy older than what this one wrote. The lock file
        stays beside the settings file: removing it could let two writers in at once. */
    class SettingsLock
    {
    public:
        explicit SettingsLock (const juce::File& settingsFile)
            : lock (settingsFile.getSiblingFile (settingsFile.getFileName() + settingsLockSuffix),
                    settingsLockWaitMilliseconds)
        {
            // Skipping the write would lose this instance's change for certain; writing without
            // the lock loses another's only if it writes at the same moment.
            if (! lock.isLocked())
                juce::Logger::writeToLog ("KV-ZENTRA_free: settings written without their lock: " + lock.getResult().getErrorMessage());
        }

    private:
        KvFileLock lock;
    };
}

//==============================================================================
KvPluginStateHandler::KvPluginStateHandler()
    : presetNameValue (juce::var ("Preset")),
      presetFolderValue (juce::var (juce::String())),
      presetNameCopy ("Preset")
{
    presetNameValue.addListener (this);

    // Entry i maps back through the transpose range 0..24 to exactly i.
    constexpr float step = 0.041666668f;
    for (int i = 0; i < numTransposeSteps; ++i)
        transposeValueTable[(size_t) i] = i < 12 ? (float) i * step
                                        : (i == 12 ? 0.5f : 0.5f + (float) (i - 12) * step);
}

KvPluginStateHandler::~KvPluginStateHandler()
{
    presetNameValue.removeListener (this);
}

juce::String KvPluginStateHandler::getPresetName() const
{
    const juce::SpinLock::ScopedLockType lock (presetNameLock);
    if (presetNamePending || ! juce::MessageManager::existsAndIsCurrentThread())
        return presetNameCopy;

    return presetNameValue.toString();
}

void KvPluginStateHandler::setPresetName (const juce::String& name)
{
    {
        const juce::SpinLock::ScopedLockType lock (presetNameLock);
        presetNameCopy = name;
        pendingPresetName = name;
        presetNamePending = true;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        publishPendingPresetName();
}

void KvPluginStateHandler::publishPendingPresetName()
{
    juce::String name;
    {
        const juce::SpinLock::ScopedLockType lock (presetNameLock);
        if (! presetNamePending)
            return;

        name = pendingPresetName;
        presetNamePending = false;
    }

    presetNameValue = name;
}

void KvPluginStateHandler::valueChanged (juce::Value&)
{
    // The window names presets through the shared value itself.
    const auto name = presetNameValue.toString();
    const juce::SpinLock::ScopedLockType lock (presetNameLock);
    if (! presetNamePending)
        presetNameCopy = name;
}

juce::File KvPluginStateHandler::getSettingsFile()
{
    return settingsFolder().getChildFile (settingsFileName);
}

juce::File KvPluginStateHandler::getDefaultPresetFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
               .getChildFile ("Audio/Presets").getChildFile (vendorFolderName).getChildFile (productFolderName);
   #else
    return xdgBaseFolder ("XDG_DATA_HOME", ".local/share")
               .getChildFile (vendorFolderName).getChildFile (productFolderName).getChildFile ("Presets");
   #endif
}

juce::String KvPluginStateHandler::presetFolderForNewFile() const
{
    const auto current = presetFolderValue.toString();
    return current.isNotEmpty() ? current : getDefaultPresetFolder().getFullPathName();
}

void KvPluginStateHandler::createSettingsFile (SettingsWriter writer, const juce::String& presetFolder)
{
    juce::XmlElement settings (settingsRootTag);

    settings.setAttribute (Key::presetLocation, presetFolder);
    settings.setAttribute (Key::windowWidth, defaultWindowWidth);
    settings.setAttribute (Key::windowHeight, defaultWindowHeight);
    settings.setAttribute (Key::transposeCentre, midiTransposeCentreNote.load());

    if (writer == SettingsWriter::loadSettings)
        settings.setAttribute (Key::skinColour, skinColour);

    if (writer == SettingsWriter::saveMidiSettings)
        settings.setAttribute (Key::baseMidiNote, baseMidiNote.load());

    for (int k = 0; k < numRetriggerNotes; ++k)
        settings.setAttribute (Key::retrigger[k], retriggerNotes[(size_t) k].load());

    if (writer != SettingsWriter::saveMidiSettings)
        settings.setAttribute (Key::baseMidiNote, baseMidiNote.load());

    KvXmlFile::writeDocument (settings, settingsFileWithFolder());
    presetFolderValue = presetFolder;
}

KvPluginStateHandler::WindowSize KvPluginStateHandler::usableWindowSize (int width, int height) const noexcept
{
    if (width <= 0 || height <= 0)
        return { defaultWindowWidth, defaultWindowHeight };

    return { juce::jlimit (minWindowWidth, maxWindowWidth, width),
             juce::jlimit (minWindowHeight, maxWindowHeight, height) };
}

//==============================================================================
void KvPluginStateHandler::loadSettings()
{
    const auto file = settingsFileWithFolder();
    const SettingsLock lock (file);
    auto settings = readSettingsDocument (file);

    if (settings == nullptr)
    {
        createSettingsFile (SettingsWriter::loadSettings, presetFolderForNewFile());
        return;
    }

    auto writeNow = [&] { KvXmlFile::writeDocument (*settings, file); };

    presetFolderValue = settings->getStringAttribute (Key::presetLocation);

    // A size that is missing or not positive on either side returns to the default; any other
    // is brought inside the window's limits (and written back by writeWindowSize below).
    auto width = readInt (*settings, Key::windowWidth, 0);
    auto height = readInt (*settings, Key::windowHeight, 0);

    if (width <= 0 || height <= 0)
    {
        settings->setAttribute (Key::windowWidth, defaultWindowWidth);
        settings->setAttribute (Key::windowHeight, defaultWindowHeight);
        writeNow();
    }

    const auto usable = usableWindowSize (width, height);
    width = usable.width;
    height = usable.height;

    skinColour = readInt (*settings, Key::skinColour, 0);

    const auto baseNote = readInt (*settings, Key::baseMidiNote, defaultBaseMidiNote);
    if (baseNote < lowestNote || baseNote > highestNote)
    {
        baseMidiNote = defaultBaseMidiNote;
        settings->setAttribute (Key::baseMidiNote, defaultBaseMidiNote);
        writeNow();
    }
    else
    {
        baseMidiNote = baseNote;
    }

    const auto centre = readInt (*settings, Key::transposeCentre, 0);
    if (centre < lowestNote || centre > highestNote)
    {
        midiTransposeCentreNote = defaultTransposeCentreNote;
        settings->setAttribute (Key::transposeCentre, defaultTransposeCentreNote);
        writeNow();
    }
    else
    {
        midiTransposeCentreNote = centre;
    }

    for (int k = 0; k < numRetriggerNotes; ++k)
    {
        const auto note = readInt (*settings, Key::retrigger[k], 0);
        if (note < noRetriggerNote || note > highestNote)
        {
            retriggerNotes[(size_t) k] = noRetriggerNote;
            settings->setAttribute (Key::retrigger[k], noRetriggerNote);
            writeNow();
        }
        else
        {
            retriggerNotes[(size_t) k] = note;
        }
    }

    windowWidth = width;
    windowHeight = height;

    writeWindowSize (file);
}

void KvPluginStateHandler::saveWindowSize()
{
    const auto file = settingsFileWithFolder();
    const SettingsLock lock (file);
    writeWindowSize (file);
}

void KvPluginStateHandler::writeWindowSize (const juce::File& file)
{
    auto settings = readSettingsDocument (file);

    if (settings == nullptr)
    {
        createSettingsFile (SettingsWriter::saveWindowSize, presetFolderForNewFile());
        return;
    }

    settings->setAttribute (Key::windowWidth, windowWidth);
    settings->setAttribute (Key::windowHeight, windowHeight);
    KvXmlFile::writeDocument (*settings, file);
}

void KvPluginStateHandler::saveMidiSettings()
{
    const auto file = settingsFileWithFolder();
    const SettingsLock lock (file);
    auto settings = readSettingsDocument (file);

    if (settings == nullptr)
    {
        createSettingsFile (SettingsWriter::saveMidiSettings, presetFolderForNewFile());
        return;
    }

    settings->setAttribute (Key::transposeCentre, midiTransposeCentreNote.load());
    settings->setAttribute (Key::baseMidiNote, baseMidiNote.load());
    for (int k = 0; k < numRetriggerNotes; ++k)
        settings->setAttribute (Key::retrigger[k], retriggerNotes[(size_t) k].load());

    KvXmlFile::writeDocument (*settings, file);
}

void KvPluginStateHandler::savePresetFolder (const juce::String& folderPath)
{
    const auto file = settingsFileWithFolder();
    const SettingsLock lock (file);
    auto settings = readSettingsDocument (file);

    if (settings == nullptr)
    {
        createSettingsFile (SettingsWriter::saveMidiSettings, folderPath);
        return;
    }

    settings->setAttribute (Key::presetLocation, folderPath);
    KvXmlFile::writeDocument (*settings, file);
    presetFolderValue = folderPath;
}
