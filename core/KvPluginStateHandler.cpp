#include "KvPluginStateHandler.h"
#include "KvXmlFile.h"
#include "KvUtf8Name.h"
#include "KvXmlWriter.h"
#include "KvFileLock.h"
#include "KvNumberText.h"
#include "KvRegularFile.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <iterator>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
    const char* const settingsRootTag = "KVZENTRAFREE";
    const char* const vendorFolderName = "KV-Plugins";
    const char* const settingsFileName = "KV-ZENTRA_free.settings";
    const char* const settingsLockSuffix = ".lock";
    /** What follows the settings file's name (and a date and time) when a file that could not be
        read is renamed aside. */
    const char* const unreadableCopySuffix = ".unreadable-";
    /** The longest a caller (the message thread, a host building an instance) waits for the
        settings lock. A write takes milliseconds; a lock held longer belongs to a program that is
        busy or stopped, and the write waits for it in the background instead. */
    constexpr int settingsLockWaitMilliseconds = 100;
    /** How often a waiting write tries the lock again. */
    constexpr int settingsRetryMilliseconds = 50;
    /** Lock files lost (removed or replaced while held) before a write is left for later. */
    constexpr int maxLocksLostInOneWrite = 3;
    /** Distinct messages remembered so that each is said once. */
    constexpr int maxRememberedReports = 64;
    /** The buffer for an account's entry when the system suggests no size, and the most it grows
        to for an entry that does not fit (each try doubles it). */
    constexpr size_t firstAccountBufferBytes = 1024, maxAccountBufferBytes = 1024 * 1024;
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
    /** A folder named in the environment: the path when it is absolute and valid UTF-8, else
        empty. Decoded by JUCE, an overlong "." or "/" would name another folder. */
    juce::String absoluteFolderFrom (const char* path)
    {
        if (path == nullptr || path[0] != '/' || ! KvUtf8Name::isValid (path))
            return {};

        const auto text = juce::String::fromUTF8 (path);

        // JUCE folds "a/.." as text, where the kernel walks "a", which may be a link: the path up
        // to its last ".." is resolved as the kernel walks it, so that JUCE has none left to fold.
        const auto lastDotDot = text.endsWith ("/..") ? text.length() - 3 : text.lastIndexOf ("/../");
        if (lastDotDot < 0)
            return text;

        const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (text.substring (0, lastDotDot + 3).toRawUTF8(), nullptr),
                                                                     &std::free);
        if (resolved == nullptr || ! KvUtf8Name::isValid (resolved.get()))
            return {};

        const auto folder = juce::String::fromUTF8 (resolved.get()).trimCharactersAtEnd ("/") + text.substring (lastDotDot + 3);
        return folder.isEmpty() ? juce::String ("/") : folder;
    }

    /** The account's home folder from the password database, or empty. Hosts build instances on
        several threads at once: getpwuid's answer lives in a buffer they would share. */
    juce::String accountHomeFolder()
    {
        const auto suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
        size_t size = suggested > 0 ? (size_t) suggested : firstAccountBufferBytes;

        for (;;)
        {
            std::vector<char> buffer (size);
            passwd entry {};
            passwd* found = nullptr;
            const int error = ::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found);

            if (error == 0)
                return found != nullptr ? absoluteFolderFrom (found->pw_dir) : juce::String();

            if (error != ERANGE || size >= maxAccountBufferBytes)
                return {};

            size = std::min (size * 2, maxAccountBufferBytes);
        }
    }

    /** HOME, or the account's folder when HOME is unset or unusable (as JUCE does when it is unset). */
    juce::File homeFolder()
    {
        auto home = absoluteFolderFrom (std::getenv ("HOME"));
        if (home.isEmpty())
            home = accountHomeFolder();

        // Neither names a folder: JUCE's own answer when there is none, the root.
        return home.isEmpty() ? juce::File() : juce::File (home);
    }

    /** An XDG base folder: the variable when it holds an absolute path in valid UTF-8, else (as
        the XDG rules say for a relative one) the default below home. */
    juce::File xdgBaseFolder (const char* variable, const char* defaultBelowHome)
    {
        const auto value = absoluteFolderFrom (std::getenv (variable));
        if (value.isNotEmpty())
            return juce::File (value);

        return homeFolder().getChildFile (defaultBelowHome);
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

    /** A plug-in has no other channel to the user; a host builds many instances and each would
        repeat the same news, so each message is said once per process. */
    void reportOnce (const juce::String& text)
    {
        static std::mutex mutex;
        static juce::StringArray said;
        const std::lock_guard<std::mutex> lock (mutex);

        if (said.contains (text))
            return;

        if (said.size() >= maxRememberedReports)
            said.remove (0);

        said.add (text);
        std::cerr << "KV-ZENTRA_free: " << text << std::endl;
    }

    /** Nothing at the path (a link that leads nowhere counts as nothing). */
    bool isMissing (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 && errno == ENOENT;
    }

    struct SettingsRead
    {
        enum class Outcome { missing, read, unreadable };

        Outcome outcome;
        std::unique_ptr<juce::XmlElement> document;
        juce::String reason;
    };

    /** The settings document, whatever its element is named. Anything but a missing file that
        does not read is the user's file all the same, and must never be written over. */
    SettingsRead readSettingsFile (const juce::File& file)
    {
        if (isMissing (file))
            return { SettingsRead::Outcome::missing, {}, {} };

        // Read once: the bytes give the reason a read fails, or the document.
        juce::MemoryBlock content;
        if (const auto read = KvRegularFile::read (file, KvXmlFile::maxDocumentBytes, content); read.failed())
        {
            if (isMissing (file))
                return { SettingsRead::Outcome::missing, {}, {} };

            return { SettingsRead::Outcome::unreadable, {}, read.getErrorMessage() };
        }

        if (auto document = KvXmlFile::parseBytes (content.getData(), content.getSize()))
            return { SettingsRead::Outcome::read, std::move (document), {} };

        return { SettingsRead::Outcome::unreadable, {}, "not an XML document this plug-in can read" };
    }

    /** Makes the folder when it is missing; why it cannot hold files, or empty when it can. */
    juce::String folderProblem (const juce::File& folder)
    {
        if (folder.isDirectory())
            return {};

        const auto made = folder.createDirectory();
        if (folder.isDirectory())
            return {};

        // The folder's own reason comes first ("Not a directory" where a file stands on its
        // path); where it is simply missing, the reason it could not be made.
        struct stat info {};
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0)
            return std::strerror (ENOTDIR);

        if (errno != ENOENT || made.wasOk())
            return std::strerror (errno);

        return made.getErrorMessage();
    }

    /** The settings file, its folder made when missing; problem (when given) says why the folder
        cannot hold it. Otherwise a failure here is noticed by nobody: the write after it fails
        too and the next one tries again. */
    juce::File settingsFileWithFolder (juce::String* problem = nullptr)
    {
        const auto file = KvPluginStateHandler::getSettingsFile();
        const auto reason = folderProblem (file.getParentDirectory());

        if (problem != nullptr)
            *problem = reason;

        return file;
    }

    juce::File lockFileOf (const juce::File& settingsFile)
    {
        return settingsFile.getSiblingFile (settingsFile.getFileName() + settingsLockSuffix);
    }

    juce::uint32 nextSettingsSource()
    {
        static std::atomic<juce::uint32> count { 0 };
        return ++count;
    }
}

//==============================================================================
struct KvPluginStateHandler::SettingsChange
{
    static SettingsChange set (const char* key, const juce::String& value)
    {
        return { key, value, false, false, {} };
    }

    /** A start-up repair changes only the value it read: one that another program wrote since
        is newer and stays. */
    static SettingsChange repair (const char* key, const juce::String& value, const juce::XmlElement& read)
    {
        return { key, value, true, read.hasAttribute (key), read.getStringAttribute (key) };
    }

    juce::String key, value;
    bool onlyOverWhatWasRead;
    bool wasPresent;
    juce::String textRead;

    void applyTo (juce::XmlElement& settings) const
    {
        if (onlyOverWhatWasRead && (settings.hasAttribute (key) != wasPresent || settings.getStringAttribute (key) != textRead))
            return;

        settings.setAttribute (key, value);
    }
};

struct KvPluginStateHandler::SettingsUpdate
{
    juce::File file;
    juce::uint32 source;
    SettingsWriter writer;
    std::vector<SettingsChange> changes;
    /** Written instead when there is no file to change. */
    std::unique_ptr<juce::XmlElement> newDocument;
};

/** The settings updates of every instance in this process, written in the order they were made
    and each under the settings lock. A caller waits for the lock at most
    settingsLockWaitMilliseconds; what it could not write is kept and written by a thread of this
    object as soon as the lock is free. The last instance to go tries once more before it goes. */
class KvPluginStateHandler::SettingsWrites
{
public:
    static std::shared_ptr<SettingsWrites> get()
    {
        static std::mutex mutex;
        static std::weak_ptr<SettingsWrites> current;
        const std::lock_guard<std::mutex> lock (mutex);

        auto writes = current.lock();
        if (writes == nullptr)
        {
            writes = std::make_shared<SettingsWrites>();
            current = writes;
        }

        return writes;
    }

    ~SettingsWrites()
    {
        {
            const std::lock_guard<std::mutex> lock (queueMutex);
            stopping = true;
        }

        queueChanged.notify_all();
        if (retrier.joinable())
            retrier.join();

        const std::lock_guard<std::mutex> writing (writeMutex);
        if (writeQueued (settingsLockWaitMilliseconds) == Outcome::lockBusy)
            reportOnce ("settings changes not stored (" + juce::String ((int) queue.size()) + " waiting): another program still holds the settings lock "
                        + lockFileOf (queue.front().file).getFullPathName());
    }

    void submit (SettingsUpdate update)
    {
        {
            // A later update of the same writer and instance sets the same keys to newer values.
            const std::lock_guard<std::mutex> lock (queueMutex);
            queue.erase (std::remove_if (queue.begin(), queue.end(), [&] (const SettingsUpdate& queued)
                                         { return queued.source == update.source && queued.writer == update.writer; }),
                         queue.end());
            queue.push_back (std::move (update));
        }

        // Busy writing means another thread of this process is at it, and may be waiting for the lock.
        auto outcome = Outcome::lockBusy;
        {
            std::unique_lock<std::mutex> writing (writeMutex, std::try_to_lock);
            if (writing.owns_lock())
                outcome = writeQueued (settingsLockWaitMilliseconds);
        }

        if (outcome == Outcome::lockBusy)
        {
            const std::lock_guard<std::mutex> lock (queueMutex);
            if (! retrier.joinable() && ! stopping)
                retrier = std::thread ([this] { retryUntilWritten(); });
        }

        queueChanged.notify_all();
    }

private:
    enum class Outcome { written, lockBusy };

    /** Writes what is queued, file by file, each under its lock, waiting for the locks at most
        lockWaitMilliseconds in all. The caller holds writeMutex. */
    Outcome writeQueued (int lockWaitMilliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + lockWaitMilliseconds;
        int locksLost = 0;

        for (;;)
        {
            juce::File file;
            {
                const std::lock_guard<std::mutex> lock (queueMutex);
                if (queue.empty())
                    return Outcome::written;

                file = queue.front().file;
            }

            const auto folderReason = folderProblem (file.getParentDirectory());

            const KvFileLock lock (lockFileOf (file), juce::jmax (0, (int) (deadline - juce::Time::getMillisecondCounterHiRes())));
            if (lock.timedOut())
            {
                reportOnce ("another program holds the settings lock " + lockFileOf (file).getFullPathName()
                            + "; settings changes are stored as soon as it is free");
                return Outcome::lockBusy;
            }

            std::vector<SettingsUpdate> batch;
            {
                const std::lock_guard<std::mutex> lockQueue (queueMutex);
                const auto others = std::stable_partition (queue.begin(), queue.end(), [&] (const SettingsUpdate& queued)
                                                           { return queued.file == file; });
                std::move (queue.begin(), others, std::back_inserter (batch));
                queue.erase (queue.begin(), others);
            }

            if (folderReason.isNotEmpty())
            {
                reportOnce ("settings not stored in " + file.getFullPathName() + ": cannot make or use its folder ("
                            + folderReason + ")");
                continue;
            }

            // No program can take this lock (something other than a regular file stands at its
            // path, or the system has no locks): waiting would store nothing, ever, and writing
            // without it could lose another instance's changes. These are given up.
            if (! lock.isLocked())
            {
                reportOnce ("settings not stored in " + file.getFullPathName() + ": their lock " + lockFileOf (file).getFullPathName()
                            + " cannot be taken (" + lock.getResult().getErrorMessage() + "), and they are never written without it");
                continue;
            }

            bool lockLost = false;
            if (const auto written = write (file, batch, lock, lockLost); written.failed())
                reportOnce ("settings not stored in " + file.getFullPathName() + ": " + written.getErrorMessage());

            // Another program removed or replaced the lock file while it was held: another writer
            // may hold the new one, so what was read is read again under the lock at the path.
            if (lockLost)
            {
                {
                    const std::lock_guard<std::mutex> lockQueue (queueMutex);
                    queue.insert (queue.begin(), std::make_move_iterator (batch.begin()), std::make_move_iterator (batch.end()));
                }

                if (++locksLost > maxLocksLostInOneWrite)
                {
                    reportOnce ("the settings lock " + lockFileOf (file).getFullPathName()
                                + " keeps being removed or replaced; settings changes are stored once it stays");
                    return Outcome::lockBusy;
                }
            }
        }
    }

    /** Reads the file (under its lock), applies the updates in order and writes it back, unless
        the lock file is no longer the one at its path (lockLost: nothing written). */
    static juce::Result write (const juce::File& file, const std::vector<SettingsUpdate>& updates, const KvFileLock& lock, bool& lockLost)
    {
        auto read = readSettingsFile (file);
        auto settings = std::move (read.document);
        size_t next = 0;

        if (settings == nullptr)
        {
            settings = std::make_unique<juce::XmlElement> (*updates.front().newDocument);
            next = 1;
        }

        for (; next < updates.size(); ++next)
            for (auto& change : updates[next].changes)
                change.applyTo (*settings);

        // The writer stops at the size the readers take: a larger file would not read back.
        juce::MemoryBlock text;
        KvXmlWriter::Options options;
        options.maxBytes = KvXmlFile::maxTextBytes;
        if (! KvXmlWriter::toMemory (*settings, text, options).complete)
            return juce::Result::fail ("the new settings would be larger than " + juce::String (KvXmlFile::maxTextBytes / 1024)
                                       + " KiB, more than any instance reads");

        // A file this plug-in cannot read back would be renamed aside at the next change, and
        // what it holds would be lost to every instance.
        if (KvXmlFile::parseBytes (text.getData(), text.getSize()) == nullptr)
            return juce::Result::fail ("the new settings would not read back");

        if (! lock.isStillAtItsPath())
        {
            lockLost = true;
            return juce::Result::ok();
        }

        if (read.outcome == SettingsRead::Outcome::unreadable)
        {
            juce::File kept;
            const auto suffix = unreadableCopySuffix + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
            if (const auto moved = KvRegularFile::keepAside (file, suffix, kept); moved.failed())
                return juce::Result::fail ("the file there cannot be read (" + read.reason + ") and cannot be renamed aside ("
                                           + moved.getErrorMessage() + "); it is left as it is");

            reportOnce ("the settings file " + file.getFullPathName() + " could not be read (" + read.reason
                        + "); it is kept unchanged as " + kept.getFullPathName() + " and a new one is written");
        }

        juce::String note;
        const auto written = KvRegularFile::replace (file, text.getData(), text.getSize(), &note);
        if (note.isNotEmpty())
            reportOnce ("the settings file " + file.getFullPathName() + " was written, but " + note);

        return written;
    }

    void retryUntilWritten()
    {
        std::unique_lock<std::mutex> lock (queueMutex);

        while (! stopping)
        {
            if (queue.empty())
            {
                queueChanged.wait (lock);
                continue;
            }

            lock.unlock();
            Outcome outcome;
            {
                const std::lock_guard<std::mutex> writing (writeMutex);
                outcome = writeQueued (0);
            }
            lock.lock();

            if (outcome == Outcome::lockBusy && ! stopping)
                queueChanged.wait_for (lock, std::chrono::milliseconds (settingsRetryMilliseconds));
        }
    }

    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::vector<SettingsUpdate> queue;
    bool stopping = false;
    std::thread retrier;

    /** Held while a thread reads, changes and writes the file. */
    std::mutex writeMutex;
};

//==============================================================================
KvPluginStateHandler::KvPluginStateHandler()
    : presetNameValue (juce::var ("Preset")),
      presetFolderValue (juce::var (juce::String())),
      presetNameCopy ("Preset"),
      settingsWrites (SettingsWrites::get()),
      settingsSource (nextSettingsSource())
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

juce::File KvPluginStateHandler::getHomeFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
   #else
    return homeFolder();
   #endif
}

juce::File KvPluginStateHandler::getDesktopFolder()
{
   #if ! JUCE_MAC
    // Left to JUCE only when it reads HOME as the kernel does (checked before it is decoded).
    const char* home = std::getenv ("HOME");
    const auto checked = absoluteFolderFrom (home);
    if (checked.isEmpty() || checked != juce::String::fromUTF8 (home))
        return getHomeFolder();
   #endif
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::String KvPluginStateHandler::presetFolderForNewFile() const
{
    const auto current = presetFolderValue.toString();
    return current.isNotEmpty() ? current : getDefaultPresetFolder().getFullPathName();
}

std::unique_ptr<juce::XmlElement> KvPluginStateHandler::newSettingsDocument (SettingsWriter writer, const juce::String& presetFolder) const
{
    // A chosen preset folder on a missing file makes the same file as the MIDI settings do.
    if (writer == SettingsWriter::savePresetFolder)
        writer = SettingsWriter::saveMidiSettings;

    auto settings = std::make_unique<juce::XmlElement> (settingsRootTag);

    settings->setAttribute (Key::presetLocation, presetFolder);
    settings->setAttribute (Key::windowWidth, defaultWindowWidth);
    settings->setAttribute (Key::windowHeight, defaultWindowHeight);
    settings->setAttribute (Key::transposeCentre, midiTransposeCentreNote.load());

    if (writer == SettingsWriter::loadSettings)
        settings->setAttribute (Key::skinColour, skinColour);

    if (writer == SettingsWriter::saveMidiSettings)
        settings->setAttribute (Key::baseMidiNote, baseMidiNote.load());

    for (int k = 0; k < numRetriggerNotes; ++k)
        settings->setAttribute (Key::retrigger[k], retriggerNotes[(size_t) k].load());

    if (writer != SettingsWriter::saveMidiSettings)
        settings->setAttribute (Key::baseMidiNote, baseMidiNote.load());

    return settings;
}

void KvPluginStateHandler::storeSettings (SettingsWriter writer, std::vector<SettingsChange> changes, const juce::String& presetFolder)
{
    const auto file = settingsFileWithFolder();

    if (isMissing (file))
        presetFolderValue = presetFolder;

    settingsWrites->submit ({ file, settingsSource, writer, std::move (changes), newSettingsDocument (writer, presetFolder) });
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
    juce::String folderReason;
    const auto file = settingsFileWithFolder (&folderReason);

    if (folderReason.isNotEmpty())
    {
        // No file can be there, and none is made or renamed: each change tries the folder again.
        reportOnce ("cannot make or use the settings folder " + file.getParentDirectory().getFullPathName() + " (" + folderReason
                    + "); using the default settings. Changed settings are not stored while it cannot be made or used.");
        presetFolderValue = presetFolderForNewFile();
        return;
    }

    const auto read = readSettingsFile (file);

    if (read.outcome == SettingsRead::Outcome::unreadable)
    {
        // The user's own file: it stays in place, to be mended or read by a later version, until
        // a changed setting has to be stored; then it is renamed aside, never written over. One
        // that cannot even be looked at is promised nothing.
        struct stat info {};
        const bool isThere = ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
        reportOnce ("cannot read the settings file " + file.getFullPathName() + " (" + read.reason + "); using the default settings."
                    + (isThere ? " The file is left as it is; when a setting is next changed it is renamed to "
                                     + file.getFileName() + unreadableCopySuffix + "<date>-<time> and a new file is written."
                               : juce::String()));
        presetFolderValue = presetFolderForNewFile();
        return;
    }

    if (read.outcome == SettingsRead::Outcome::missing)
    {
        storeSettings (SettingsWriter::loadSettings, {}, presetFolderForNewFile());
        return;
    }

    auto& settings = *read.document;
    std::vector<SettingsChange> repairs;

    // Written back only where the text read differs from the value taken.
    auto keep = [&] (const char* key, int value)
    {
        const juce::String text (value);
        if (! settings.hasAttribute (key) || settings.getStringAttribute (key) != text)
            repairs.push_back (SettingsChange::repair (key, text, settings));
    };

    presetFolderValue = settings.getStringAttribute (Key::presetLocation);
    if (presetFolderValue.toString().getNumBytesAsUTF8() > maxStoredPathBytes)
    {
        // Names no folder, and once rewritten the file might be one the plug-in refuses.
        presetFolderValue = getDefaultPresetFolder().getFullPathName();
        repairs.push_back (SettingsChange::repair (Key::presetLocation, presetFolderValue.toString(), settings));
    }

    // A size that is missing or not positive on either side returns to the default; any other
    // is brought inside the window's limits.
    const auto usable = usableWindowSize (readInt (settings, Key::windowWidth, 0), readInt (settings, Key::windowHeight, 0));

    skinColour = readInt (settings, Key::skinColour, 0);

    const auto baseNote = readInt (settings, Key::baseMidiNote, defaultBaseMidiNote);
    if (baseNote < lowestNote || baseNote > highestNote)
    {
        baseMidiNote = defaultBaseMidiNote;
        keep (Key::baseMidiNote, defaultBaseMidiNote);
    }
    else
    {
        baseMidiNote = baseNote;
    }

    const auto centre = readInt (settings, Key::transposeCentre, 0);
    if (centre < lowestNote || centre > highestNote)
    {
        midiTransposeCentreNote = defaultTransposeCentreNote;
        keep (Key::transposeCentre, defaultTransposeCentreNote);
    }
    else
    {
        midiTransposeCentreNote = centre;
    }

    for (int k = 0; k < numRetriggerNotes; ++k)
    {
        const auto note = readInt (settings, Key::retrigger[k], 0);
        if (note < noRetriggerNote || note > highestNote)
        {
            retriggerNotes[(size_t) k] = noRetriggerNote;
            keep (Key::retrigger[k], noRetriggerNote);
        }
        else
        {
            retriggerNotes[(size_t) k] = note;
        }
    }

    windowWidth = usable.width;
    windowHeight = usable.height;
    keep (Key::windowWidth, windowWidth);
    keep (Key::windowHeight, windowHeight);

    if (! repairs.empty())
        storeSettings (SettingsWriter::loadSettings, std::move (repairs), presetFolderForNewFile());
}

void KvPluginStateHandler::saveWindowSize()
{
    storeSettings (SettingsWriter::saveWindowSize,
                   { SettingsChange::set (Key::windowWidth, juce::String (windowWidth)),
                     SettingsChange::set (Key::windowHeight, juce::String (windowHeight)) },
                   presetFolderForNewFile());
}

void KvPluginStateHandler::saveMidiSettings()
{
    std::vector<SettingsChange> changes { SettingsChange::set (Key::transposeCentre, juce::String (midiTransposeCentreNote.load())),
                                          SettingsChange::set (Key::baseMidiNote, juce::String (baseMidiNote.load())) };
    for (int k = 0; k < numRetriggerNotes; ++k)
        changes.push_back (SettingsChange::set (Key::retrigger[k], juce::String (retriggerNotes[(size_t) k].load())));

    storeSettings (SettingsWriter::saveMidiSettings, std::move (changes), presetFolderForNewFile());
}

void KvPluginStateHandler::savePresetFolder (const juce::String& folderPath)
{
    storeSettings (SettingsWriter::savePresetFolder, { SettingsChange::set (Key::presetLocation, folderPath) }, folderPath);
    presetFolderValue = folderPath;
}
