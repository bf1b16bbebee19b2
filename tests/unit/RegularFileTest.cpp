// Replacing preset, settings and output files: whole or not at all, through links, keeping the
// permissions, never over anything but a regular file; reading only regular files.

#include "ChildProcessSupport.h"
#include "ScopedLocale.h"
#include "StateTestHelpers.h"
#include "files/KvFileLock.h"
#include "files/KvRegularFile.h"
#include "files/KvXmlFile.h"
#include "editor/KvPresetFile.h"
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvz::test;

namespace
{
    /** The test's own folder below the sandbox; removed afterwards. */
    struct Folder
    {
        // The root goes into the parent of the XDG_DATA_HOME folder, and getNonexistentChildFile
        // picks a name not yet taken, so each Folder starts empty and tests sharing that parent
        // never see each other's files.
        Folder()
        {
            const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
            root = base.getNonexistentChildFile ("regular-file", {}, false);
            root.createDirectory();
        }

        // With false, links are not followed: the links the tests make to pipes, files and folders
        // are removed themselves, and what they point at stays.
        ~Folder() { root.deleteRecursively (false); }

        // The mode is set after writing, so the file gets exactly the given mode whatever the
        // umask is. Mode 0 is allowed and leaves a file its owner cannot read. Missing parent
        // folders are created first.
        juce::File add (const juce::String& relativePath, const juce::String& content, mode_t mode = 0644) const
        {
            auto f = root.getChildFile (relativePath);
            f.getParentDirectory().createDirectory();
            EXPECT_TRUE (f.replaceWithText (content));
            ::chmod (f.getFullPathName().toRawUTF8(), mode);
            return f;
        }

        /** Every entry below the root (hidden ones too), as paths relative to it. */
        juce::StringArray entries() const
        {
            juce::StringArray names;
            // Links to folders are not descended into, so a link such as folderlink is listed once
            // as an entry and its target's contents are not listed a second time.
            for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
                names.add (f.getRelativePathFrom (root));
            // The sort is case-sensitive, which makes the order fixed; the expected arrays in the
            // tests are written in that order.
            names.sort (false);
            return names;
        }

        juce::File root;
    };

    // stat follows links, so this is the mode of the file a link leads to. The mask drops the
    // file-type bits but keeps the set-ID and sticky bits. A missing file also gives 0, so 0 can
    // mean either "missing" or "mode 0".
    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // lstat does not follow links, so this checks the path itself and not its target.
    bool isLink (const juce::File& f)
    {
        struct stat info {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    // lstat is used, so a link to a pipe gives false here; only the pipe itself gives true.
    bool isFifo (const juce::File& f)
    {
        struct stat info {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    juce::String readLink (const juce::File& f)
    {
        char target[4096];
        // readlink does not add a terminating NUL, so the string is built from the byte count it
        // returns; -1 gives an empty string.
        const auto n = ::readlink (f.getFullPathName().toRawUTF8(), target, sizeof (target));
        return n < 0 ? juce::String() : juce::String::fromUTF8 (target, (int) n);
    }

    /** A preset as the plug-in saves it: a few kilobytes. */
    juce::XmlElement realPreset()
    {
        // The state comes from a freshly made host. The first test checks that the saved preset is
        // larger than fourKiB.
        kvz::host::PluginHost host;
        return kv (host).createStateXml ("Big", "/presets/Big.kvpreset");
    }

    juce::String describe (const juce::Result& r)
    {
        // Turns a Result into one comparable string: "ok", or "failed: " followed by the message.
        // The expected values in the tests are written in this form.
        return r.wasOk() ? juce::String ("ok") : "failed: " + r.getErrorMessage();
    }

    /** Sets the process's umask for the life of the object. */
    struct ScopedUmask
    {
        // umask returns the previous mask, which the destructor puts back. The mask belongs to the
        // whole process, so it also applies to any other thread that creates files meanwhile.
        explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
        ~ScopedUmask() { ::umask (previous); }
        mode_t previous;
    };

    // Handed to runInChild as a limit for the child process only. The expected "File too large" is
    // the usual text for EFBIG, the error a write gets when it passes a file-size limit.
    constexpr rlim_t fourKiB = 4096;
}

TEST (RegularFile, AFullDiskKeepsTheOldPresetAndSaysWhy)
{
    Folder folder;
    const auto preset = realPreset();
    const auto old = folder.add ("Keys.kvpreset", "the old preset");
    // This name does not exist yet, so the loop below covers both creating a new preset and
    // replacing an existing one while the limit is in force.
    const auto fresh = folder.root.getChildFile ("New.kvpreset");

    // The limit is what fails: without it the same preset is written.
    const auto control = folder.root.getChildFile ("control/Big.kvpreset");
    control.getParentDirectory().createDirectory();
    // Written without the limit into a folder of its own, so that the size check cannot be
    // affected by the files the test cares about.
    ASSERT_TRUE (KvPresetFile::write (preset, control).wasOk());
    ASSERT_GT (control.getSize(), (juce::int64) fourKiB);
    // The control folder is removed so that the entries check at the end sees only the old preset.
    control.getParentDirectory().deleteRecursively();

    for (const auto& target : { old, fresh })
    {
        // The child carries the limit, so the test process can still write normally. Only the
        // describe string comes back from the child.
        const auto outcome = runInChild ([&] { return describe (KvPresetFile::write (preset, target)); }, fourKiB);
        EXPECT_EQ (outcome, "failed: File too large") << target.getFileName();
    }

    EXPECT_EQ (old.loadFileAsString(), "the old preset");
    // The sorted listing shows that neither target left a temporary file behind, and that the new
    // name was never created, not even half written.
    EXPECT_EQ (folder.entries(), juce::StringArray ("Keys.kvpreset")) << "no temporary file or half a preset left";
}

TEST (RegularFile, ALinkIsWrittenThroughAndTheFileKeepsItsMode)
{
    Folder folder;
    // The umask decides the mode of a file that did not exist before. With 022 the dangling-link
    // case expects 0666 & ~022 = 0644.
    const ScopedUmask umask (022);
    juce::XmlElement state ("KVZENTRAFREE");
    state.setAttribute ("presetName", "New");

    // A modeBefore of 0 means no file exists at finalPath before the write.
    struct Case
    {
        const char* what;
        const char* path;          // what the preset path names
        const char* linkTarget;    // what a link at the path holds, or null for a plain file
        const char* finalPath;     // the regular file written
        mode_t modeBefore, modeAfter;
    };

    // The order of the cases matters. "link to a link" points at "Rel.kvpreset", which is resolved
    // within a/ and is the link made by the case before it. Its final file is that case's target,
    // which add rewrites with "old" before the write.
    const Case cases[] = {
        { "plain 0640",          "a/Plain.kvpreset",  nullptr,                          "a/Plain.kvpreset",     0640, 0640 },
        { "plain 0600",          "a/Secret.kvpreset", nullptr,                          "a/Secret.kvpreset",    0600, 0600 },
        { "relative link",       "a/Rel.kvpreset",    "../b/Rel-target.kvpreset",       "b/Rel-target.kvpreset", 0640, 0640 },
        { "link to a link",      "a/Chain.kvpreset",  "Rel.kvpreset",                   "b/Rel-target.kvpreset", 0640, 0640 },
        { "dangling link",       "a/Dangling.kvpreset", "../b/Missing.kvpreset",         "b/Missing.kvpreset",   0, 0644 },
    };

    folder.root.getChildFile ("a").createDirectory();
    folder.root.getChildFile ("b").createDirectory();

    for (const auto& c : cases)
    {
        const auto path = folder.root.getChildFile (c.path);
        const auto finalFile = folder.root.getChildFile (c.finalPath);

        if (c.modeBefore != 0)
            folder.add (c.finalPath, "old", c.modeBefore);

        // Each path gets its link once. The link text is stored as written, so relative targets
        // are resolved from the link's own folder.
        if (c.linkTarget != nullptr && ! isLink (path))
        {
            ASSERT_EQ (::symlink (c.linkTarget, path.getFullPathName().toRawUTF8()), 0) << c.what;
        }

        state.setAttribute ("case", c.what);
        const auto written = KvPresetFile::write (state, path);
        ASSERT_TRUE (written.wasOk()) << c.what << ": " << written.getErrorMessage();

        // The write has to go through the link to its target. If the link itself were replaced by
        // a regular file, either of these two checks would fail.
        if (c.linkTarget != nullptr)
        {
            EXPECT_TRUE (isLink (path)) << c.what << ": the link was replaced";
            EXPECT_EQ (readLink (path), c.linkTarget) << c.what;
        }

        // The "case" attribute proves the file holds this case's write and not an earlier one.
        // This matters for the chain case, which shares its final file with the case before it.
        auto back = KvPresetFile::read (finalFile);
        ASSERT_NE (back, nullptr) << c.what;
        EXPECT_EQ (back->getStringAttribute ("case"), c.what);
        // An existing file keeps its mode, even 0600 against a umask of 022. The dangling case has
        // no file before the write, so it gets 0644 from the umask.
        EXPECT_EQ (modeOf (finalFile), c.modeAfter) << c.what;
    }

    // b/Missing.kvpreset now exists, created through the dangling link. No other name shows up,
    // which rules out a temporary file left anywhere in either folder.
    EXPECT_EQ (folder.entries(), juce::StringArray ({ "a", "a/Chain.kvpreset", "a/Dangling.kvpreset", "a/Plain.kvpreset",
                                                      "a/Rel.kvpreset", "a/Secret.kvpreset", "b", "b/Missing.kvpreset",
                                                      "b/Rel-target.kvpreset" }));
}

TEST (RegularFile, ANewFileGetsTheUsualPermissions)
{
    Folder folder;
    juce::XmlElement state ("KVZENTRAFREE");

    // The expected mode is 0666 with the mask bits cleared: 022 gives 0644 and 077 gives 0600. The
    // file name uses the decimal value of the mask, so the files are umask18.kvpreset and
    // umask63.kvpreset.
    for (const mode_t mask : { (mode_t) 022, (mode_t) 077 })
    {
        const ScopedUmask umask (mask);
        const auto file = folder.root.getChildFile ("umask" + juce::String ((int) mask) + ".kvpreset");
        ASSERT_TRUE (KvXmlFile::writeDocument (state, file).wasOk());
        EXPECT_EQ (modeOf (file), 0666 & ~mask);
    }
}

TEST (RegularFile, OnlyARegularFileIsReplaced)
{
    Folder folder;
    juce::XmlElement state ("KVZENTRAFREE");

    const auto fifo = folder.root.getChildFile ("pipe.kvpreset");
    const auto emptyFolder = folder.root.getChildFile ("folder.kvpreset");
    const auto linkToFifo = folder.root.getChildFile ("link.kvpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (emptyFolder.createDirectory());
    // With true, any existing file at linkToFifo is overwritten. The link's target is a pipe, not
    // a regular file.
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    // A link to a pipe reports the pipe, because the check follows links to the end. A name in a
    // missing folder and the empty default File both give "No such file or directory".
    const std::pair<juce::File, const char*> cases[] = {
        { fifo,                                           "Not a regular file (a pipe)" },
        { linkToFifo,                                     "Not a regular file (a pipe)" },
        { emptyFolder,                                    "Is a directory" },
        { folder.root.getChildFile ("missing/x.kvpreset"), "No such file or directory" },
        { juce::File(),                                   "No such file or directory" },
    };

    for (const auto& [file, reason] : cases)
    {
        // The writer must fail with the same message as the check and must touch nothing. The
        // checks that follow show each entry is still there, of the same type.
        EXPECT_EQ (describe (KvRegularFile::checkReplaceable (file)), juce::String ("failed: ") + reason) << file.getFullPathName();
        EXPECT_EQ (describe (KvXmlFile::writeDocument (state, file)), juce::String ("failed: ") + reason) << file.getFullPathName();
    }

    EXPECT_TRUE (isFifo (fifo));
    EXPECT_TRUE (isLink (linkToFifo));
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (folder.entries(), juce::StringArray ({ "folder.kvpreset", "link.kvpreset", "pipe.kvpreset" }));

    // A name that does not exist in a folder that does exist can be replaced, and so can an
    // existing regular file.
    EXPECT_TRUE (KvRegularFile::checkReplaceable (folder.root.getChildFile ("new.kvpreset")).wasOk());
    EXPECT_TRUE (KvRegularFile::checkReplaceable (folder.add ("old.kvpreset", "x")).wasOk());
}

TEST (RegularFile, ReadTakesOnlyRegularFilesOfBoundedSize)
{
    Folder folder;
    const auto fifo = folder.root.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto small = folder.add ("small", "12345");
    const auto link = folder.root.getChildFile ("link");
    ASSERT_TRUE (small.createSymbolicLink (link, true));

    // maxBytes is inclusive. The five-byte file is read with a limit of 5 and refused with a limit
    // of 4.
    struct Case { juce::File file; size_t maxBytes; const char* outcome; };
    const Case cases[] = {
        { small,                           5, "ok 12345" },
        { link,                            5, "ok 12345" },
        { small,                           4, "failed: File too large" },
        { fifo,                          100, "failed: Not a regular file (a pipe)" },
        { folder.root,                   100, "failed: Is a directory" },
        { folder.root.getChildFile ("x"), 100, "failed: No such file or directory" },
    };

    for (const auto& c : cases)
    {
        // Bounded: a reader that opened the FIFO would block until a writer came.
        auto reading = std::async (std::launch::async, [&]
        {
            juce::MemoryBlock content;
            const auto read = KvRegularFile::read (c.file, c.maxBytes, content);
            return read.wasOk() ? "ok " + content.toString() : describe (read);
        });

        // Opening the FIFO for writing without blocking lets a reader stuck in open go on, and the
        // close then gives it end of file. Without this, get() and the future's destructor would
        // both wait forever.
        if (reading.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "reading blocks on " << c.file.getFullPathName();
            const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        }

        EXPECT_EQ (reading.get(), c.outcome) << c.file.getFullPathName();
    }
}

TEST (RegularFile, KeepAsideRenamesTheFileAndNeverReplacesAnother)
{
    Folder folder;
    const auto file = folder.add ("config/zentra.settings", "first", 0);
    folder.add ("config/zentra.settings.old", "already there");

    juce::File kept;
    // ".old" is already taken, so the kept name gets the suffix "-2", and the existing ".old" file
    // keeps its content.
    ASSERT_TRUE (KvRegularFile::keepAside (file, ".old", kept).wasOk());
    EXPECT_EQ (kept.getFileName(), "zentra.settings.old-2");
    EXPECT_EQ (modeOf (kept), 0u);
    // The mode is 0, so the content can only be read after this chmod, unless the test runs as
    // root.
    ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (kept.loadFileAsString(), "first");
    EXPECT_EQ (folder.root.getChildFile ("config/zentra.settings.old").loadFileAsString(), "already there");
    EXPECT_FALSE (file.exists());

    // Through a link: the file it leads to is renamed in its own folder, and the link stays.
    const auto real = folder.add ("dotfiles/zentra.settings", "second");
    ASSERT_TRUE (real.createSymbolicLink (file, true));
    ASSERT_TRUE (KvRegularFile::keepAside (file, ".old", kept).wasOk());
    EXPECT_EQ (kept, folder.root.getChildFile ("dotfiles/zentra.settings.old"));
    EXPECT_EQ (kept.loadFileAsString(), "second");
    EXPECT_TRUE (isLink (file));
    EXPECT_FALSE (real.exists());

    // Nothing else is ever moved, and nothing missing.
    ASSERT_TRUE (file.deleteFile());
    // A pipe now stands at the name. Like a missing name, it is refused with a message and nothing
    // is renamed.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (KvRegularFile::keepAside (file, ".old", kept).getErrorMessage(), "Not a regular file (a pipe)");
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (KvRegularFile::keepAside (file, ".old", kept).getErrorMessage(), "No such file or directory");
    // config/zentra.settings itself is gone because of the deleteFile above. Besides that, only
    // the kept files and their folders remain.
    EXPECT_EQ (folder.entries(), juce::StringArray ({ "config", "config/zentra.settings.old", "config/zentra.settings.old-2",
                                                      "dotfiles", "dotfiles/zentra.settings.old" }));
}

TEST (RegularFile, EveryWriterTakesAnyNameAndPathTheFileSystemTakes)
{
    // Names of 245 to 255 bytes and paths of 4,095: what stands beside the file while it is
    // written (the temporary file, the old file kept during a commit, the settings lock) must fit
    // too. One byte more is refused by the file system itself.
    Folder folder;
    // The loop adds folders of at most 200 bytes each until the path reaches 4095 - 1 - 200 = 3894
    // bytes. Whenever 1 to 200 bytes are left, the last folder lands exactly on 3894. Each level
    // uses the next letter.
    constexpr int deepNameBytes = 200, longestPath = 4095;
    auto deep = folder.root;
    for (char letter = 'a'; (int) deep.getFullPathName().getNumBytesAsUTF8() < longestPath - 1 - deepNameBytes; ++letter)
    {
        const int left = longestPath - 1 - deepNameBytes - (int) deep.getFullPathName().getNumBytesAsUTF8() - 1;
        deep = deep.getChildFile (juce::String::repeatedString (juce::String::charToString (letter), juce::jmin (200, juce::jmax (1, left))));
        ASSERT_TRUE (deep.createDirectory());
    }

    auto nameOf = [] (int bytes, const char* letter)    { return juce::String::repeatedString (letter, bytes); };
    // The file name fills what is left up to 4095 bytes, counting the separator: 3894 + 1 + 200 =
    // 4095. Adding "q" makes a path of 4096 bytes.
    const auto longestPathName = nameOf (longestPath - 1 - (int) deep.getFullPathName().getNumBytesAsUTF8(), "p");
    // This keeps the last case a test of the path length, not of the name length.
    ASSERT_LE (longestPathName.length(), 255);

    struct Case { juce::File file; bool fits; };
    const Case cases[] = {
        { folder.root.getChildFile (nameOf (245, "a")), true },
        { folder.root.getChildFile (nameOf (246, "b")), true },
        { folder.root.getChildFile (nameOf (255, "c")), true },
        { folder.root.getChildFile (nameOf (256, "d")), false },
        { deep.getChildFile (longestPathName), true },
        { deep.getChildFile (longestPathName + "q"), false },
    };

    // Both ways of writing: unnamed temporaries named only at the commit, and named ones with the
    // old file kept aside, as on file systems without unnamed files.
    for (const bool plain : { false, true })
    {
        // The switch exists only during the plain pass. It is made with emplace and destroyed when
        // that iteration ends.
        std::optional<KvRegularFile::PlainFileSystemForTesting> plainFileSystem;
        if (plain)
            plainFileSystem.emplace();

        for (const auto& c : cases)
        {
            const auto what = juce::String (plain ? "plain, " : "") + juce::String (c.file.getFileName().length()) + "-byte name, "
                              + juce::String (c.file.getFullPathName().getNumBytesAsUTF8()) + "-byte path";

            // A new file, then replaced, then replaced together with another (the old one kept until both are in place).
            const auto created = KvRegularFile::replaceWithText (c.file, "first");
            EXPECT_EQ (created.wasOk(), c.fits) << what << ": " << created.getErrorMessage();
            if (! c.fits)
            {
                // An overlong name and an overlong path are both refused with this message, and
                // nothing is created.
                EXPECT_EQ (created.getErrorMessage(), "File name too long") << what;
                continue;
            }

            EXPECT_TRUE (KvRegularFile::replaceWithText (c.file, "second").wasOk()) << what;
            EXPECT_EQ (c.file.loadFileAsString(), "second") << what;

            const auto other = c.file.getSiblingFile ("other");
            // Each Staged collects its content, and finish must succeed for both before
            // commitTogether puts them in place as a pair.
            KvRegularFile::Staged staged (c.file), besideIt (other);
            staged << "third";
            besideIt << "other";
            EXPECT_TRUE (staged.finish().wasOk()) << what;
            EXPECT_TRUE (besideIt.finish().wasOk()) << what;
            const auto committed = KvRegularFile::commitTogether ({ &staged, &besideIt });
            EXPECT_TRUE (committed.wasOk()) << what << ": " << committed.getErrorMessage();
            EXPECT_EQ (c.file.loadFileAsString(), "third") << what;

            // Only the file and the other one: nothing left beside them.
            EXPECT_EQ (c.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << what;
            ASSERT_TRUE (c.file.deleteFile());
            ASSERT_TRUE (other.deleteFile());

            // The settings lock beside a file whose name leaves room for it, however long the path.
            if (c.file.getFileName().length() + 5 <= 255)
            {
                // Its path may be longer than the system takes: looked at through its folder.
                const auto lockName = c.file.getFileName() + ".lock";
                {
                    // The lock is released at the end of this block. The lock file itself has to
                    // remain afterwards, as a regular file.
                    const KvFileLock lock (c.file.getSiblingFile (lockName), 0);
                    EXPECT_TRUE (lock.isLocked()) << what << ": " << lock.getResult().getErrorMessage();
                }
                // O_PATH opens the folder without reading it. fstatat then uses just the lock's
                // name relative to that folder, so a lock path that is too long as a whole can
                // still be looked at. AT_SYMLINK_NOFOLLOW requires the lock to be a regular file
                // itself, not a link to one.
                const int parent = ::open (c.file.getParentDirectory().getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                ASSERT_GE (parent, 0);
                struct stat info {};
                EXPECT_EQ (::fstatat (parent, lockName.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW), 0) << what;
                EXPECT_TRUE (S_ISREG (info.st_mode)) << what;
                ::unlinkat (parent, lockName.toRawUTF8(), 0);
                ::close (parent);
            }
        }
    }
}

TEST (RegularFile, APathToOneOfThisProcesssDescriptorsIsRefusedAndTheFileBehindItKept)
{
    // Standard output redirected into a log, and that log named as /dev/stdout: it once was
    // replaced whole by what was written "to standard output". Every name of a descriptor of
    // this process, and a link of the user's own to one, leads to no file by name.
    Folder folder;
    const auto log = folder.add ("log", "header");
    const auto link = folder.root.getChildFile ("stdout-link");
    const auto other = folder.add ("other", "other");

    // The child changes its standard output and makes the link, so none of this touches the test
    // process or its output.
    const auto outcome = runInChild ([&]() -> juce::String
    {
        const int fd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // The spare descriptor is there to test a descriptor other than standard output and
        // standard error. The log is appended to, so anything written to standard output by
        // mistake would show up in it.
        const int spare = ::open (other.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || spare < 0 || ::dup2 (fd, STDOUT_FILENO) < 0 || ::symlink ("/dev/stdout", link.getFullPathName().toRawUTF8()) != 0)
            return "cannot redirect standard output";

        // The link of /proc each leads to is named; this child has one thread, whose id is the pid.
        const auto pid = juce::String (::getpid());
        const auto fds = "/proc/" + pid + "/fd/";
        // Each row gives a path, the descriptor it must resolve to, and the /proc link the refusal
        // has to name. For /proc/thread-self that link lies under task/. For the user's own link
        // the expected link is still that of descriptor 1.
        const struct { juce::String path; int descriptor; juce::String link; } paths[] = {
            { "/dev/stdout", 1, fds + "1" }, { "/dev/stderr", 2, fds + "2" }, { "/dev/fd/1", 1, fds + "1" }, { "/proc/self/fd/1", 1, fds + "1" },
            { fds + "1", 1, fds + "1" }, { "/proc/thread-self/fd/1", 1, "/proc/" + pid + "/task/" + pid + "/fd/1" }, { link.getFullPathName(), 1, fds + "1" },
            { "/dev/fd/" + juce::String (spare), spare, fds + juce::String (spare) }, { "/proc/self/fd/" + juce::String (spare), spare, fds + juce::String (spare) },
        };

        juce::StringArray wrong;
        for (const auto& [path, descriptor, linkOfProc] : paths)
        {
            const juce::File file (path);
            const auto reason = "The path leads through " + linkOfProc + ", a link of /proc to what a process holds open, not to a file by name";

            KvRegularFile::Destination destination;
            const auto found = KvRegularFile::findDestination (file, destination);
            KvRegularFile::Staged staged (file);
            juce::File kept;
            // All four entry points must refuse with the same message. Staged reports its status
            // right after it is made, before anything is written.
            const juce::String messages[] = { KvRegularFile::checkReplaceable (file).getErrorMessage(),
                                              KvRegularFile::replaceWithText (file, "replaced").getErrorMessage(),
                                              staged.getStatus().getErrorMessage(),
                                              KvRegularFile::keepAside (file, ".old", kept).getErrorMessage() };

            // findDestination itself has to succeed and report which descriptor the path leads to.
            // The refusal belongs to the calls that would write or rename.
            if (found.failed() || destination.descriptor != descriptor)
                wrong.add (path + ": descriptor " + juce::String (destination.descriptor) + " " + found.getErrorMessage());
            for (const auto& message : messages)
                if (message != reason)
                    wrong.add (path + ": " + message);
        }

        // A file named as itself is no descriptor.
        KvRegularFile::Destination destination;
        // A file named by its own path gives descriptor -1 and exists set to true.
        if (KvRegularFile::findDestination (log, destination).failed() || destination.descriptor != -1 || ! destination.exists)
            wrong.add ("the log by its name: descriptor " + juce::String (destination.descriptor));

        // Every mismatch is collected, so a single run reports all of them rather than just the
        // first.
        return wrong.isEmpty() ? juce::String ("all refused") : wrong.joinIntoString ("\n");
    });

    EXPECT_EQ (outcome, "all refused");
    // The files behind standard output and the spare descriptor are unchanged. stdout-link is
    // still there as a link.
    EXPECT_EQ (log.loadFileAsString(), "header");
    EXPECT_EQ (other.loadFileAsString(), "other");
    EXPECT_EQ (folder.entries(), juce::StringArray ({ "log", "other", "stdout-link" }));
}

TEST (RegularFile, NamesEqualButForLetterCaseInOneFolderAreOneDestination)
{
    // On exFAT, vfat and case-folding folders "a.mid" and "A.MID" are one file, on others two;
    // which a folder does cannot be told reliably, so they count as one everywhere. So do letters
    // beyond ASCII, and folders spelled in another case (here two folders, one on a stick), in
    // every locale; a decomposed accent and sharp s against "SS" stay apart, as they do there.
    Folder folder;
    folder.add ("real/Song.mid", "song");
    folder.root.getChildFile ("other").createDirectory();
    // "Real" is a folder of its own, spelled like "real" in another case, and folderlink is a link
    // to "real".
    folder.root.getChildFile ("Real").createDirectory();
    ASSERT_TRUE (folder.root.getChildFile ("real").createSymbolicLink (folder.root.getChildFile ("folderlink"), true));

    struct Case { const char* first; const char* second; bool same; };
    // Most names here do not exist, so findDestination must succeed for a missing file too.
    // Differing folders, "." and "..", links and the escaped non-ASCII names are all counted. Two
    // names in different real folders stay apart even when they differ only in case.
    const Case cases[] = {
        { "real/a.mid",          "real/A.MID",      true },
        { "real/Song.mid",       "real/song.MID",   true },
        { "folderlink/A.mid",    "real/a.MID",      true },
        { "real/./a.mid",        "other/../real/A.mid", true },
        { "real/\xc3\x89.mid",   "real/\xc3\xa9.mid", true },
        { "folderlink/\xcf\x82", "real/\xce\xa3",     true },
        { "real/\xd0\xb4",       "folderlink/\xd0\x94", true },
        { "Real/x.mid",          "real/X.MID",      true },
        { "Real/\xc3\xbf",       "folderlink/\xc5\xb8", true },
        { "real/a.mid",          "real/b.mid",      false },
        { "real/a.mid",          "real/a.mid.txt",  false },
        { "real/a.mid",          "other/A.MID",     false },
        { "real/Song.mid",       "other/song.mid",  false },
        { "real/\xc3\xa9.mid",   "real/e\xcc\x81.mid", false },
        { "real/\xc3\x9f",       "real/SS",         false },
    };

    // Both locales are tried, so the way letter case is compared cannot depend on the locale's
    // character rules.
    for (const char* locale : { "C", "C.UTF-8" })
    {
        kvz::test::ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.isSet) << locale;

        for (const auto& c : cases)
        {
            const auto at = [&] (const char* path) { return folder.root.getChildFile (juce::String::fromUTF8 (path)); };
            KvRegularFile::Destination first, second;
            ASSERT_TRUE (KvRegularFile::findDestination (at (c.first), first).wasOk()) << c.first;
            ASSERT_TRUE (KvRegularFile::findDestination (at (c.second), second).wasOk()) << c.second;
            // Checked in both directions, because isSameFileAs has to give the same answer
            // whichever side it is called on.
            EXPECT_EQ (first.isSameFileAs (second), c.same) << c.first << " and " << c.second << " in " << locale;
            EXPECT_EQ (second.isSameFileAs (first), c.same) << c.second << " and " << c.first << " in " << locale;
        }
    }
}

TEST (RegularFile, AReplacedFileKeepsItsOwnerAndNeverGainsSetIdBitsForAnother)
{
    // Root writing over a user's files keeps them that user's: a 0640 file stays readable to its
    // owner, a set-user-ID file stays the owner's. Another user writing over a file it may write
    // but does not own gets a file of its own, with no set-ID bit (the group kept where it is
    // one of the writer's).
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of other users";

    constexpr uid_t owner = 4321, writer = 4322;
    // mkdtemp fills in the X's and creates the folder with mode 0700. The chmods below open it up,
    // so the writer user can pass through the root folder and create files in shared.
    auto pattern = (juce::SystemStats::getEnvironmentVariable ("TMPDIR", "/tmp") + "/kvz-owners-XXXXXX").toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    const juce::File root (pattern);
    const auto shared = root.getChildFile ("shared");
    // The destructor removes the whole folder even when an ASSERT returns from the test early.
    struct Remover { juce::File f; ~Remover() { f.deleteRecursively(); } } remover { root };
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_EQ (::chmod (root.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0777), 0);

    auto plant = [&] (const juce::String& name, mode_t mode)
    {
        const auto file = shared.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("old"));
        // chmod comes after chown, because on Linux changing a file's owner clears its set-ID
        // bits. The owner's numeric ID also serves as its group ID.
        EXPECT_EQ (::chown (file.getFullPathName().toRawUTF8(), owner, owner), 0);
        EXPECT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        return file;
    };

    /** Replaces the file alone and, together with another, through Staged. */
    auto replaceBothWays = [] (const juce::File& alone, const juce::File& together) -> juce::String
    {
        const auto replaced = KvRegularFile::replaceWithText (alone, "new");
        KvRegularFile::Staged staged (together), beside (together.getSiblingFile (together.getFileName() + ".beside"));
        staged << "new";
        beside << "beside";
        staged.finish();
        beside.finish();
        const auto committed = KvRegularFile::commitTogether ({ &staged, &beside });
        return replaced.getErrorMessage() + "|" + committed.getErrorMessage();
    };

    // Root keeps both owner and mode. Another user over 06777 ends with 0777 and both IDs its own.
    // A writer placed in the owner's group by setgroups keeps the owner's group, but still loses
    // the set-group-ID bit: 02775 becomes 0775.
    struct Case { const char* what; mode_t mode; uid_t writtenBy; bool inOwnersGroup; mode_t modeAfter; uid_t ownerAfter; gid_t groupAfter; };
    const Case cases[] = {
        { "root over 0640",                 0640,  0,      false, 0640,  owner,  owner },
        { "root over 4755",                 04755, 0,      false, 04755, owner,  owner },
        { "root over 2755",                 02755, 0,      false, 02755, owner,  owner },
        { "another user over 6777",         06777, writer, false, 0777,  writer, writer },
        { "another user in the group, 2775", 02775, writer, true, 0775,  writer, owner },
    };

    for (const auto& c : cases)
    {
        const auto alone = plant ("alone", c.mode), together = plant ("together", c.mode);

        const auto outcome = runInChild ([&]() -> juce::String
        {
            const gid_t groups[] = { owner };
            // The order is needed: once setuid has given up root, setgroups and setgid would no
            // longer be permitted. A count of 0 removes every supplementary group, and this
            // happens only in the child.
            if (c.writtenBy != 0 && (::setgroups (c.inOwnersGroup ? 1 : 0, groups) != 0 || ::setgid (c.writtenBy) != 0 || ::setuid (c.writtenBy) != 0))
                return "cannot become another user: " + juce::String (std::strerror (errno));
            return replaceBothWays (alone, together);
        });
        // If the child cannot change identity, the rest of the test is skipped rather than failed.
        if (outcome.startsWith ("cannot become"))
            GTEST_SKIP() << outcome;

        EXPECT_EQ (outcome, "|") << c.what;
        for (const auto& file : { alone, together })
        {
            struct stat info {};
            ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << c.what;
            EXPECT_EQ (file.loadFileAsString(), "new") << c.what;
            EXPECT_EQ (info.st_mode & 07777, c.modeAfter) << c.what << ", " << file.getFileName();
            EXPECT_EQ (info.st_uid, c.ownerAfter) << c.what << ", " << file.getFileName();
            EXPECT_EQ (info.st_gid, c.groupAfter) << c.what << ", " << file.getFileName();
        }

        // The ".beside" file from the paired commit is removed. What remains must be exactly alone
        // and together, with no temporary or kept file, and the next case plants both over again.
        shared.getChildFile ("together.beside").deleteFile();
        EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << c.what << ": something left beside";
    }
}
