// Root writing into folders that other users share: another user's file in a sticky folder that
// others may write is replaced by nobody but its owner (the kernel's fs.protected_regular=2, set
// or not), through every writer of the file layer, and the settings lock is made only through
// the walk that the settings file is written through.

#include "LinkFixtures.h"
#include "SharedFolderSupport.h"
#include "StateTestHelpers.h"
#include "files/KvFileLock.h"
#include "files/KvRegularFile.h"
#include "editor/KvPresetFile.h"
#include "core/KvPluginStateHandler.h"
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvz::test;

namespace
{
    constexpr uid_t otherUser = 4321;

    /** A folder outside the sandbox (which only root may enter), mode 0755, removed with all in it. */
    struct Scratch
    {
        Scratch()
        {
            auto pattern = (juce::SystemStats::getEnvironmentVariable ("TMPDIR", "/tmp") + "/kvz-shared-XXXXXX").toStdString();
            if (::mkdtemp (pattern.data()) != nullptr && ::chmod (pattern.c_str(), 0755) == 0)
                root = juce::File (juce::String (pattern));
        }

        ~Scratch()
        {
            if (root != juce::File())
                root.deleteRecursively (false);
        }

        juce::File folder (const juce::String& relative, mode_t mode, uid_t owner = 0, gid_t group = 0) const
        {
            const auto made = root.getChildFile (relative);
            made.createDirectory();
            ::chown (made.getFullPathName().toRawUTF8(), owner, group);
            ::chmod (made.getFullPathName().toRawUTF8(), mode);
            return made;
        }

        juce::File file (const juce::String& relative, const juce::String& content, uid_t owner, mode_t mode = 0666) const
        {
            const auto made = root.getChildFile (relative);
            made.replaceWithText (content);
            ::chown (made.getFullPathName().toRawUTF8(), owner, owner);
            ::chmod (made.getFullPathName().toRawUTF8(), mode);
            return made;
        }

        juce::File root;
    };

    /** "owner mode" of the file: what a replace that should not have happened changes. */
    juce::String ownerAndMode (const juce::File& f)
    {
        struct stat info {};
        if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
            return "(missing)";
        return juce::String ((int) info.st_uid) + " " + juce::String::formatted ("%04o", (unsigned) (info.st_mode & 07777));
    }

    juce::String refusal (const juce::File& f)
    {
        return "The file " + f.getFullPathName() + " is in a sticky folder others may write, and belongs neither to this user nor to the folder's owner:"
               " only its owner may replace it";
    }

    /** Replaces the file as one of the file layer's writers does: "ok" or why not. */
    juce::String write (const char* writer, const juce::File& f)
    {
        const juce::String way (writer);
        std::optional<KvRegularFile::PlainFileSystemForTesting> plain;
        if (way.endsWith ("named"))
            plain.emplace();

        auto result = juce::Result::ok();
        if (way.startsWith ("Staged"))
        {
            KvRegularFile::Staged staged (f);
            staged << "root's";
            result = staged.finish();
            if (result.wasOk())
                result = KvRegularFile::commitTogether ({ &staged });
        }
        else if (way.startsWith ("preset"))
        {
            result = KvPresetFile::write (juce::XmlElement ("KVZENTRAFREE"), f);
        }
        else
        {
            result = KvRegularFile::replaceWithText (f, "root's");
        }

        return result.wasOk() ? juce::String ("ok") : result.getErrorMessage();
    }

    constexpr const char* writers[] = { "replace", "Staged", "replace, named", "Staged, named", "preset" };
}

TEST (RegularFileSharedFolder, AnotherUsersFileInAStickyFolderOthersMayWriteIsLeftToItsOwner)
{
    // fs.protected_regular is 0 on some machines, and the kernel's rule never covered the rename
    // a replace is made with: root took the file over, keeping that user's owner and mode 0666.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the fault is root's, and files of another user are made by root only";

    Scratch scratch;
    ASSERT_NE (scratch.root, juce::File());

    struct Case { const char* folder; mode_t folderMode; uid_t folderOwner, fileOwner; bool refused; };
    const Case cases[] = {
        { "anyone may write, sticky (/tmp)",        01777, 0,         otherUser, true },
        { "its group may write, sticky",            01770, 0,         otherUser, true },
        { "its group and anyone read, sticky",      01775, 0,         otherUser, true },
        { "the file is the folder owner's",         01777, otherUser, otherUser, false },
        { "the file is the writer's",               01777, 0,         0,         false },
        { "not sticky",                             00777, 0,         otherUser, false },
        { "sticky, only its owner may write",       01755, 0,         otherUser, false },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        for (const auto* writer : writers)
        {
            const auto what = juce::String (c.folder) + ", " + writer;
            const auto folder = scratch.folder ("f" + juce::String (++n), c.folderMode, c.folderOwner, c.folderOwner);
            const auto theirs = scratch.file ("f" + juce::String (n) + "/song.mid", "theirs", c.fileOwner);
            const auto before = ownerAndMode (theirs);

            const auto outcome = write (writer, theirs);

            if (c.refused)
            {
                EXPECT_EQ (outcome, refusal (theirs)) << what;
                EXPECT_EQ (contentsOf (folder), "song.mid=theirs") << what;
                EXPECT_EQ (ownerAndMode (theirs), before) << what;
            }
            else
            {
                EXPECT_EQ (outcome, "ok") << what;
                EXPECT_NE (theirs.loadFileAsString(), "theirs") << what;
                EXPECT_EQ (listing (folder), "song.mid") << what;
            }
        }
    }
}

TEST (RegularFileSharedFolder, AFileMadeThereByAnotherUserAfterTheWalkIsNotReplacedEither)
{
    // The outputs are walked before a run; another user may add the file before the commit.
    // The commit is refused, the other output put in place first is taken back, nothing stays.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a file of another user";

    Scratch scratch;
    const auto shared = scratch.folder ("shared", 01777);
    const auto planted = shared.getChildFile ("song.txt");

    for (const bool named : { false, true })
    {
        std::optional<KvRegularFile::PlainFileSystemForTesting> plain;
        if (named)
            plain.emplace();

        KvRegularFile::Staged midi (shared.getChildFile ("song.mid")), events (planted);
        midi << "root's midi";
        events << "root's list";
        ASSERT_TRUE (midi.finish().wasOk());
        ASSERT_TRUE (events.finish().wasOk());

        scratch.file ("shared/song.txt", "their list", otherUser);
        const auto committed = KvRegularFile::commitTogether ({ &midi, &events });

        EXPECT_EQ (committed.getErrorMessage(), refusal (planted)) << (named ? "named" : "unnamed");
        EXPECT_EQ (contentsOf (shared), "song.txt=their list") << (named ? "named" : "unnamed");
        EXPECT_EQ (ownerAndMode (planted), juce::String ((int) otherUser) + " 0666");
        planted.deleteFile();
    }
}

TEST (RegularFileSharedFolder, TheSettingsFileOfAnotherUserInAStickyFolderIsLeftAsItIs)
{
    // XDG_CONFIG_HOME/KV-Plugins is a folder anyone may write (1777), where another user left a
    // settings file anyone may write. Root's plug-in goes on with its defaults, and leaves it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a file of another user";

    Scratch scratch;
    scratch.folder ("config", 0755);
    const auto vendor = scratch.folder ("config/KV-Plugins", 01777);
    const auto theirs = scratch.file ("config/KV-Plugins/KV-ZENTRA_free.settings", "<KVZENTRAFREE windowWidth=\"900\"/>", otherUser);
    ScopedEnv config ("XDG_CONFIG_HOME", scratch.root.getChildFile ("config").getFullPathName().toRawUTF8());
    ASSERT_EQ (KvPluginStateHandler::getSettingsFile(), theirs);

    {
        KvPluginStateHandler s;
        s.loadSettings();
        s.saveWindowSize();
        s.saveMidiSettings();
    }

    // The lock file is root's own, new, and may stay; the settings file is untouched.
    EXPECT_EQ (theirs.loadFileAsString(), "<KVZENTRAFREE windowWidth=\"900\"/>");
    EXPECT_EQ (ownerAndMode (theirs), juce::String ((int) otherUser) + " 0666");
    EXPECT_EQ (listing (vendor), "KV-ZENTRA_free.settings KV-ZENTRA_free.settings.lock");
}

TEST (RegularFileSharedFolder, TheSettingsLockIsNotMadeWhereAPlantedLinkLeads)
{
    // XDG_CONFIG_HOME is a 1777 folder where another user linked KV-Plugins to a folder only root
    // may enter: the settings file was refused there, but its lock was made inside that folder.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant a link of another user";

    Scratch scratch;
    const auto config = scratch.folder ("config", 01777);
    const auto rootOnly = scratch.folder ("root-only", 0700);
    const auto link = config.getChildFile ("KV-Plugins");
    ASSERT_EQ (::symlink (rootOnly.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::lchown (link.getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
    ScopedEnv configHome ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());

    const auto lockFile = link.getChildFile ("KV-ZENTRA_free.settings.lock");
    {
        const KvFileLock lock (lockFile, 0);
        EXPECT_FALSE (lock.isLocked());
        EXPECT_EQ (lock.getResult().getErrorMessage(), "The link " + link.getFullPathName()
                   + " is in a sticky folder anyone may write, and belongs neither to this user nor to the folder's owner");
    }

    {
        KvPluginStateHandler s;
        s.loadSettings();
        s.saveWindowSize();
        s.saveMidiSettings();
    }

    EXPECT_EQ (contentsOf (rootOnly), "");
    EXPECT_EQ (listing (config), "KV-Plugins");

    // Root's own link there is followed, and the lock is made where it leads.
    ASSERT_EQ (::lchown (link.getFullPathName().toRawUTF8(), 0, 0), 0);
    const KvFileLock lock (lockFile, 0);
    EXPECT_TRUE (lock.isLocked()) << lock.getResult().getErrorMessage();
    EXPECT_TRUE (rootOnly.getChildFile ("KV-ZENTRA_free.settings.lock").existsAsFile());
}

TEST (RegularFileSharedFolder, AnotherUsersLockFileInAStickyFolderIsNotOpened)
{
    // Opened with O_CREAT, where fs.protected_regular is set, the kernel refuses it: so does the
    // lock, everywhere. A lock file of the folder's owner is taken.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a file of another user";

    Scratch scratch;
    scratch.folder ("shared", 01777);
    const auto theirs = scratch.file ("shared/x.lock", "", otherUser, 0644);
    const KvFileLock refused (theirs, 0);
    EXPECT_FALSE (refused.isLocked());
    EXPECT_EQ (refused.getResult().getErrorMessage(), refusal (theirs));

    scratch.folder ("owned", 01777, otherUser, otherUser);
    const KvFileLock taken (scratch.file ("owned/x.lock", "", otherUser, 0644), 0);
    EXPECT_TRUE (taken.isLocked()) << taken.getResult().getErrorMessage();
}
