// The built kvzentra-host run as root in folders shared with other users, and with relative
// names where the kernel would write them: another user's files in a 1777 folder are refused
// and stay theirs, a relative name is walked from the working folder (below a folder the user
// may not search, and in a working folder deeper than the path limit).

#include "ChildProcessSupport.h"
#include "HostRunSupport.h"
#include "LinkFixtures.h"
#include "SharedFolderSupport.h"
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvz::test;

namespace
{
    constexpr uid_t otherUser = 4321;
    constexpr const char* setpriv = "/usr/bin/setpriv";

    /** kvzentra-host run with the working folder given as a descriptor (so that its path may be
        longer than the system takes), standard output discarded. With user set it runs as that
        user with no other group, made by setpriv, its HOME and XDG folders in home. */
    HostRun runHost (int workingFolder, const juce::StringArray& arguments, const juce::File& errorsFile,
                     uid_t user = 0, const juce::File& home = {})
    {
        ProgramStart start;
        if (user != 0)
            start.arguments = { std::string (setpriv), "--reuid=" + std::to_string (user), "--regid=" + std::to_string (user), std::string ("--clear-groups") };
        for (auto& s : hostArguments (arguments))
            start.arguments.push_back (std::move (s));
        start.environment = environmentFor (user, home);
        start.folderDescriptor = workingFolder;
        start.errorPath = errorsFile.getFullPathName().toStdString();
        errorsFile.deleteFile();
        return runForErrors (std::move (start));
    }

    /** A folder outside the sandbox (which only root may enter), mode 0755, removed afterwards. */
    struct Scratch
    {
        Scratch()
        {
            auto pattern = (juce::SystemStats::getEnvironmentVariable ("TMPDIR", "/tmp") + "/kvz-host-shared-XXXXXX").toStdString();
            if (::mkdtemp (pattern.data()) != nullptr && ::chmod (pattern.c_str(), 0755) == 0)
                root = juce::File (juce::String (pattern));
        }

        ~Scratch()
        {
            if (root != juce::File())
                root.deleteRecursively (false);
        }

        juce::File folder (const juce::String& relative, mode_t mode, uid_t owner = 0) const
        {
            const auto made = root.getChildFile (relative);
            made.createDirectory();
            ::chown (made.getFullPathName().toRawUTF8(), owner, owner);
            ::chmod (made.getFullPathName().toRawUTF8(), mode);
            return made;
        }

        juce::File root;
    };

    /** "owner mode content" of each file: what a run that takes them over changes. */
    juce::String looked (const juce::File& f)
    {
        struct stat info {};
        if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
            return "(missing)";
        return juce::String ((int) info.st_uid) + " " + juce::String::formatted ("%04o", (unsigned) (info.st_mode & 07777)) + " " + f.loadFileAsString();
    }

    bool isMidiFile (const juce::File& f)
    {
        return f.loadFileAsString().startsWith ("MThd");
    }

    struct Descriptor
    {
        explicit Descriptor (int opened) : fd (opened) {}
        ~Descriptor() { if (fd >= 0) ::close (fd); }
        int fd;
        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };
}

TEST (HostSharedFolder, AnotherUsersFilesInAStickyFolderAreNotTakenOverByRoot)
{
    // Another user made song.mid and song.txt (0666) in a 1777 folder. Root's run exited 0 and
    // its outputs stayed that user's, mode 0666, so that user rewrote them afterwards. Also
    // where only the event list is theirs, nothing is written, not even the new MIDI file.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the fault is root's, and files of another user are made by root only";

    Scratch scratch;
    const auto shared = scratch.folder ("shared", 01777);
    const auto logs = scratch.folder ("logs", 0755);
    const Descriptor logsFolder (::open (logs.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY));
    const auto midi = shared.getChildFile ("song.mid"), events = shared.getChildFile ("song.txt");

    for (const bool midiIsTheirs : { true, false })
    {
        for (const auto& f : { midi, events })
            f.deleteFile();
        for (const auto& f : midiIsTheirs ? juce::Array<juce::File> { midi, events } : juce::Array<juce::File> { events })
        {
            ASSERT_TRUE (f.replaceWithText ("their " + f.getFileExtension()));
            ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
            ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0666), 0);
        }
        const auto before = contentsOf (shared);
        const auto midiBefore = looked (midi), eventsBefore = looked (events);

        const auto run = runHost (logsFolder.fd, { "--quiet", "--bars", "1", "--out", midi.getFullPathName() }, logs.getChildFile ("stderr.txt"));

        const auto refused = midiIsTheirs ? midi : events;
        const auto message = "cannot write " + refused.getFullPathName() + ": The file " + refused.getFullPathName()
                           + " is in a sticky folder others may write, and belongs neither to this user nor to the folder's owner: only its owner may replace it";
        EXPECT_EQ (run.exitCode, 1) << run.errors;
        EXPECT_TRUE (run.errors.contains (message)) << run.errors;
        EXPECT_EQ (contentsOf (shared), before);
        EXPECT_EQ (looked (midi), midiBefore);
        EXPECT_EQ (looked (events), eventsBefore);
    }
}

TEST (HostSharedFolder, ARelativeNameBelowAFolderTheUserMayNotSearchIsWritten)
{
    // A user works in a 0777 folder inside a 0700 folder of root's: the shell writes "> k.mid"
    // there. Made absolute and walked from "/", the name failed with "Permission denied".
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the host as another user below a folder of root's";
    if (! juce::File (setpriv).existsAsFile())
        GTEST_SKIP() << "setpriv (util-linux) is missing";

    Scratch scratch;
    scratch.folder ("locked", 0700);
    const auto work = scratch.folder ("locked/open", 0777);
    const auto home = scratch.folder ("home", 0755, otherUser);
    const Descriptor workFolder (::open (work.getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY));

    const auto run = runHost (workFolder.fd, { "--quiet", "--bars", "1", "--out", "k.mid", "--save-state", "sub/../k.state" },
                              home.getChildFile ("stderr.txt"), otherUser, home);
    if (run.exitCode == setUpFailed || run.exitCode == notStarted)
        GTEST_SKIP() << "cannot run the built host as another user here (exit " << run.exitCode << ")";

    EXPECT_EQ (run.exitCode, 1) << "sub does not exist: " << run.errors;
    ASSERT_TRUE (work.getChildFile ("sub").createDirectory());

    const auto written = runHost (workFolder.fd, { "--quiet", "--bars", "1", "--out", "k.mid", "--save-state", "sub/../k.state" },
                                  home.getChildFile ("stderr.txt"), otherUser, home);
    EXPECT_EQ (written.exitCode, 0) << written.errors;
    EXPECT_TRUE (isMidiFile (work.getChildFile ("k.mid")));
    EXPECT_EQ (listing (work), "k.mid k.state k.txt sub");
    struct stat info {};
    ASSERT_EQ (::stat (work.getChildFile ("k.mid").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, otherUser);
}

TEST (HostSharedFolder, AWorkingFolderDeeperThanThePathLimitTakesRelativeNames)
{
    // Its path (over 5,000 bytes) is longer than getcwd() gives; the kernel walks "k.mid" from it.
    Scratch scratch;
    ASSERT_NE (scratch.root, juce::File());
    const std::string name (250, 'd');
    constexpr int depth = 20;

    std::vector<int> folders { ::open (scratch.root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY) };
    for (int i = 0; i < depth; ++i)
    {
        ASSERT_EQ (::mkdirat (folders.back(), name.c_str(), 0755), 0) << i;
        folders.push_back (::openat (folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE (folders.back(), 0) << i;
    }

    const auto run = runHost (folders.back(), { "--quiet", "--bars", "1", "--out", "k.mid", "--save-state", "../k.state" },
                              scratch.root.getChildFile ("stderr.txt"));
    EXPECT_EQ (run.exitCode, 0) << run.errors;

    auto namesIn = [] (int folder)
    {
        juce::StringArray names;
        if (auto* listing = ::fdopendir (::dup (folder)))
        {
            ::rewinddir (listing);
            while (const auto* entry = ::readdir (listing))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.add (entry->d_name[0] == 'd' ? juce::String ("<folder>") : juce::String (entry->d_name));
            ::closedir (listing);
        }
        names.sort (false);
        return names.joinIntoString (" ");
    };

    EXPECT_EQ (namesIn (folders[depth]), "k.mid k.txt");
    EXPECT_EQ (namesIn (folders[depth - 1]), "<folder> k.state");
    char head[4] {};
    const Descriptor midi (::openat (folders[depth], "k.mid", O_RDONLY));
    EXPECT_EQ (::read (midi.fd, head, 4), 4);
    EXPECT_EQ (std::string (head, 4), "MThd");

    // Removed through the descriptors: no path reaches that deep.
    for (int i = depth; i > 0; --i)
    {
        for (const auto* file : { "k.mid", "k.txt", "k.state" })
            ::unlinkat (folders[(size_t) i], file, 0);
        ::close (folders[(size_t) i]);
        EXPECT_EQ (::unlinkat (folders[(size_t) i - 1], name.c_str(), AT_REMOVEDIR), 0) << i;
    }
    ::close (folders[0]);
}
