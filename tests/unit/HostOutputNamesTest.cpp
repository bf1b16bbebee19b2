// Names given to the built kvzentra-host, as bytes: the file written is the one the kernel finds
// at the path as given, and a name JUCE would read as another name is refused.

#include "ExfatStick.h"
#include "StateTestHelpers.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    using Bytes = std::string;

    struct Run
    {
        int exitCode = -1;      // 128 + the signal when one ended it
        std::string output, errors;
    };

    /** kvzentra-host run in the folder with the arguments as bytes, its standard output and error
        read through pipes; a run that does not end within a generous bound is killed. */
    Run runHost (const Bytes& folder, const std::vector<Bytes>& arguments)
    {
        std::vector<Bytes> strings { KVZ_HOST_COMMAND };
        strings.insert (strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        Run run;
        int out[2], err[2];
        if (::pipe2 (out, O_CLOEXEC) != 0 || ::pipe2 (err, O_CLOEXEC) != 0)
        {
            ADD_FAILURE() << "no pipe";
            return run;
        }

        // Between fork and exec only async-signal-safe calls: the test process has other threads.
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            if (::dup2 (out[1], 1) < 0 || ::dup2 (err[1], 2) < 0 || ::chdir (folder.c_str()) != 0)
                ::_exit (126);
            ::execve (argv[0], argv.data(), environ);
            ::_exit (127);
        }

        ::close (out[1]);
        ::close (err[1]);
        pollfd ends[] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
        std::string* into[] = { &run.output, &run.errors };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

        for (int open = 2; open > 0 && pid > 0;)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                run.errors += "did not finish in time";
                break;
            }

            if (::poll (ends, 2, 100) < 0)
                continue;

            for (int k = 0; k < 2; ++k)
            {
                if (ends[k].fd < 0 || ends[k].revents == 0)
                    continue;

                char buffer[4096];
                const auto n = ::read (ends[k].fd, buffer, sizeof (buffer));
                if (n > 0)
                    into[k]->append (buffer, (size_t) n);
                else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                {
                    ::close (ends[k].fd);
                    ends[k].fd = -1;
                    --open;
                }
            }
        }

        for (auto& end : ends)
            if (end.fd >= 0)
                ::close (end.fd);

        int status = 0;
        if (pid > 0 && ::waitpid (pid, &status, 0) == pid)
            run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return run;
    }

    /** Bytes that are no printable ASCII as \xHH, for messages. */
    std::string shown (const Bytes& bytes)
    {
        std::string text;
        for (const char byte : bytes)
        {
            const auto c = (unsigned char) byte;
            if (c >= 0x20 && c < 0x7f)
                text += (char) c;
            else
            {
                char hex[5];
                std::snprintf (hex, sizeof (hex), "\\x%02X", c);
                text += hex;
            }
        }
        return text;
    }

    /** Every entry below the folder, each name and content as bytes: a file's bytes, a link's
        target, a folder's own entries. Unchanged means nothing was written, renamed or left. */
    void listInto (const Bytes& folder, const Bytes& relative, std::vector<Bytes>& entries)
    {
        auto* listing = ::opendir (folder.c_str());
        if (listing == nullptr)
            return;

        while (const auto* entry = ::readdir (listing))
        {
            const Bytes name = entry->d_name;
            if (name == "." || name == "..")
                continue;

            const auto path = folder + "/" + name;
            const auto shownName = relative + name;
            struct stat info {};
            if (::lstat (path.c_str(), &info) != 0)
                entries.push_back (shownName + " ?");
            else if (S_ISDIR (info.st_mode))
            {
                entries.push_back (shownName + "/");
                listInto (path, shownName + "/", entries);
            }
            else if (S_ISLNK (info.st_mode))
            {
                char target[4096];
                const auto length = ::readlink (path.c_str(), target, sizeof (target));
                entries.push_back (shownName + " -> " + Bytes (target, (size_t) std::max<ssize_t> (0, length)));
            }
            else if (S_ISREG (info.st_mode))
            {
                juce::MemoryBlock content;
                juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.c_str())).loadFileAsData (content);
                entries.push_back (shownName + " = " + Bytes (static_cast<const char*> (content.getData()), content.getSize())
                                   + " (" + std::to_string (info.st_ino) + ")");
            }
            else
                entries.push_back (shownName + " (other)");
        }

        ::closedir (listing);
    }

    std::vector<Bytes> snapshot (const Bytes& folder)
    {
        std::vector<Bytes> entries;
        listInto (folder, {}, entries);
        std::sort (entries.begin(), entries.end());
        return entries;
    }

    std::string shownList (const std::vector<Bytes>& entries)
    {
        std::string text;
        for (auto& e : entries)
            text += "\n  " + shown (e.substr (0, 80));
        return text;
    }

    bool writeBytes (const Bytes& path, const Bytes& content)
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write (fd, content.data(), content.size()) == (ssize_t) content.size();
        return ::close (fd) == 0 && written;
    }

    Bytes readBytes (const Bytes& path)
    {
        juce::MemoryBlock content;
        if (! juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.c_str())).loadFileAsData (content))
            return "(unreadable)";
        return Bytes (static_cast<const char*> (content.getData()), content.getSize());
    }

    // "." and "/" in overlong forms of two and of three bytes, and an overlong "o" and "a".
    const Bytes dot2 = "\xc0\xae", slash2 = "\xc0\xaf", dot3 = "\xe0\x80\xae", slash3 = "\xe0\x80\xaf";
    const Bytes letterO = "\xc1\xaf", letterA = "\xc1\xa1";
    // U+D800 encoded: no UTF-8 (RFC 3629), and no character an XML file can hold.
    const Bytes surrogate = "\xed\xa0\x80";

    constexpr const char* bluesPreset =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<KVZENTRAFREE pluginVersion=\"1.5\" presetName=\"Blues\" zentra_row1_scale=\"0.59090906381607055664\"/>\n";

    /** A folder of planted files, run from its "a/b":
          victim.mid, o.mid          two and one folders above the working folder
          home/x.mid                 HOME, for "~"
          a/<overlong "..">/         a working folder that spells ".."
          a/<ED A0 80>/              a working folder named with an encoded surrogate
          a/b/x/y.mid, a/b/o.mid     what an overlong "/" or a folded "sub/.." would name
          a/b/sub -> deep/inner      a link, and a/b/dir/ a folder
          a/b/badlink                a link to an overlong "../o.mid"
          a/b/badfolder              a link to the folder of overlong ".."
          a/b/~/                     a folder whose name is "~"
          a/b/p.kvpreset, plink -> p.kvpreset, s.state, slink -> s.state, shard.state (a hard link) */
    class HostOutputNames : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto temp = juce::File::createTempFile ("kvz-names");
            ASSERT_TRUE (temp.createDirectory());
            root = temp.getFullPathName().toStdString();
            work = root + "/a/b";

            for (const auto& folder : { "/home", "/a", "/a/b", "/a/b/x", "/a/b/deep", "/a/b/deep/inner", "/a/b/dir", "/a/b/~" })
                ASSERT_EQ (::mkdir ((root + folder).c_str(), 0755), 0) << folder;
            ASSERT_EQ (::mkdir ((root + "/a/" + dot2 + dot2).c_str(), 0755), 0);
            ASSERT_EQ (::mkdir ((root + "/a/" + surrogate).c_str(), 0755), 0);
            ASSERT_EQ (::symlink ("deep/inner", (work + "/sub").c_str()), 0);
            ASSERT_EQ (::symlink ((dot2 + dot2 + slash2 + "o.mid").c_str(), (work + "/badlink").c_str()), 0);
            ASSERT_EQ (::symlink (("../" + dot2 + dot2).c_str(), (work + "/badfolder").c_str()), 0);

            for (const auto& file : { "/victim.mid", "/o.mid", "/home/x.mid", "/a/o.mid", "/a/b/x/y.mid", "/a/b/o.mid" })
                ASSERT_TRUE (writeBytes (root + file, Bytes ("planted ") + file));

            // A state block of this plug-in, and a preset: inputs that a run would play.
            const auto made = runHost (work, { "--quiet", "--bars", "1", "--out", root + "/made.mid", "--save-state", "s.state" });
            ASSERT_EQ (made.exitCode, 0) << made.errors;
            ASSERT_EQ (::unlink ((root + "/made.mid").c_str()), 0);
            ASSERT_EQ (::unlink ((root + "/made.txt").c_str()), 0);
            ASSERT_TRUE (writeBytes (work + "/p.kvpreset", bluesPreset));
            ASSERT_EQ (::symlink ("p.kvpreset", (work + "/plink").c_str()), 0);
            ASSERT_EQ (::symlink ("s.state", (work + "/slink").c_str()), 0);
            ASSERT_EQ (::link ((work + "/s.state").c_str(), (work + "/shard.state").c_str()), 0);
        }

        void TearDown() override
        {
            juce::File (juce::String::fromUTF8 (root.c_str())).deleteRecursively();
        }

        Bytes root, work;
    };
}

TEST_F (HostOutputNames, NamesThatJuceWouldReadAsOthersAreRefusedAndChangeNothing)
{
    // Each spells another file or option when overlong forms are decoded and the path folded:
    // "../../victim.mid", "x/y.mid", "--out", "zentra_row1_scale"; or needs a working folder
    // whose name spells "..". An encoded surrogate names nothing JUCE or an XML file can hold.
    // Exit code 2, a message naming the argument, no file changed.
    kvz::test::ScopedEnv home ("HOME", (root + "/home").c_str());
    const std::vector<Bytes> spelled {
        dot2 + dot2 + "/" + dot2 + dot2 + "/victim.mid",
        dot3 + dot3 + "/" + dot3 + dot3 + "/victim.mid",
        dot2 + dot2 + slash2 + dot2 + dot2 + slash2 + "victim.mid",
        "x" + slash2 + "y.mid",
        "x" + slash3 + "y.mid",
        "s" + surrogate + ".mid",
        "x/" + surrogate + "/y.mid",
    };

    struct Case { Bytes folder; std::vector<Bytes> arguments; const char* message; };
    std::vector<Case> cases;
    for (const auto* option : { "--out", "--events", "--save-state" })
        for (const auto& name : spelled)
            cases.push_back ({ work, { "--bars", "1", option, name }, "argument 4 is not valid UTF-8 (the value of " });
    cases.push_back ({ work, { "--bars", "1", "--" + letterO + "ut", "o.mid" }, "argument 3 is not valid UTF-8: \"--\\xC1\\xAFut\"" });
    cases.push_back ({ work, { "--bars", "1", "zentra_row1_sc" + letterA + "le=13" }, "argument 3 is not valid UTF-8" });
    cases.push_back ({ work, { "--bars", "1", "--preset", dot2 + dot2 + "/b/p.kvpreset" }, "argument 4 is not valid UTF-8 (the value of --preset)" });
    const auto dotDotFolder = root + "/a/" + dot2 + dot2;
    // The preset's path is kept as the current preset, made absolute from the working folder's
    // name; an output's relative name is walked from the working folder, whatever it is named.
    cases.push_back ({ dotDotFolder, { "--bars", "1", "--preset", "p.kvpreset" }, "the working folder's name is not valid UTF-8" });
    cases.push_back ({ dotDotFolder, { "--bars", "1", "--preset", "p.kvpreset" }, "--preset p.kvpreset names a file in the working folder, but" });
    const auto surrogateFolder = root + "/a/" + surrogate;
    cases.push_back ({ surrogateFolder, { "--bars", "1", "--preset", "p.kvpreset" }, "the working folder's name is not valid UTF-8" });
    cases.push_back ({ work, { "--bars", "1", "--preset", "p" + surrogate + ".kvpreset" }, "argument 4 is not valid UTF-8 (the value of --preset)" });

    const auto before = snapshot (root);
    for (const auto& c : cases)
    {
        const auto run = runHost (c.folder, c.arguments);
        Bytes given;
        for (const auto& a : c.arguments)
            given += " " + a;
        const auto what = shown (c.folder.substr (root.size()) + ":" + given);
        EXPECT_EQ (run.exitCode, 2) << what << run.errors;
        EXPECT_NE (run.errors.find (c.message), std::string::npos) << what << ": " << run.errors;
        EXPECT_EQ (snapshot (root), before) << what << shownList (snapshot (root));
    }
}

TEST_F (HostOutputNames, TheFileWrittenIsTheOneTheKernelFindsAtThePathAsGiven)
{
    // "sub/.." is "deep" (sub leads to deep/inner), as cp would write it; "~" is a plain name;
    // a name ending in "/" names a folder, which is no file to write; a link is not followed to
    // a name that JUCE would decode as another. Every planted file stays.
    kvz::test::ScopedEnv home ("HOME", (root + "/home").c_str());

    struct Case { Bytes folder; std::vector<Bytes> arguments; int exitCode; std::vector<Bytes> written; const char* message; };
    const Case cases[] = {
        { work, { "--out", "sub/../o.mid" },                                  0, { "a/b/deep/o.mid", "a/b/deep/o.txt" }, "" },
        { work, { "--out", "w.mid", "--events", "sub/../e.txt" },             0, { "a/b/w.mid", "a/b/deep/e.txt" }, "" },
        { work, { "--out", "w.mid", "--save-state", "sub/../s2.state" },      0, { "a/b/w.mid", "a/b/w.txt", "a/b/deep/s2.state" }, "" },
        { work, { "--out", "~/x.mid" },                                       0, { "a/b/~/x.mid", "a/b/~/x.txt" }, "" },
        { root + "/a", { "--out", "~/x.mid" },                                1, {}, "cannot write " },
        { work, { "--out", "newdir/" },                                       1, {}, "newdir/: The name ends in \"/\": it names a folder" },
        { work, { "--out", "dir/" },                                          1, {}, "dir/: The name ends in \"/\": it names a folder" },
        { work, { "--out", "w.mid", "--events", "newdir/" },                  1, {}, "it names a folder" },
        { work, { "--out", "w.mid", "--save-state", "dir/" },                 1, {}, "it names a folder" },
        { work, { "--out", "w.mid", "--save-state", "sub/.." },               1, {}, "sub/..: The name ends in \"..\": it names a folder" },
        { work, { "--out", "w.mid", "--save-state", "badlink" },              1, {}, "badlink: A link on the way leads to a name that is not valid UTF-8" },
        { work, { "--out", "w.mid", "--save-state", "badfolder/s.state" },    1, {}, "badfolder/s.state: A link on the way leads to a name that is not valid UTF-8" },
        // A working folder whose name is no UTF-8: a relative name never passes through its name.
        { root + "/a/" + dot2 + dot2, { "--out", "o.mid" },                   0, { "a/" + dot2 + dot2 + "/o.mid", "a/" + dot2 + dot2 + "/o.txt" }, "" },
        { root + "/a/" + surrogate, { "--out", "o.mid" },                     0, { "a/" + surrogate + "/o.mid", "a/" + surrogate + "/o.txt" }, "" },
    };

    const auto before = snapshot (root);
    for (const auto& c : cases)
    {
        std::vector<Bytes> arguments { "--quiet", "--bars", "1" };
        arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto run = runHost (c.folder, arguments);
        const auto what = shown (c.folder.substr (root.size()) + ": " + c.arguments[0] + " " + c.arguments.back());
        EXPECT_EQ (run.exitCode, c.exitCode) << what << ": " << run.errors;
        EXPECT_NE (run.errors.find (c.message), std::string::npos) << what << ": " << run.errors;

        // The files written are the ones named, whole; everything else is as it was.
        auto after = snapshot (root);
        for (const auto& file : c.written)
        {
            const auto content = readBytes (root + "/" + file);
            const auto kind = file.substr (file.rfind ('.'));
            const Bytes start = kind == ".mid" ? "MThd" : kind == ".txt" ? "sample\tseconds" : "";
            EXPECT_TRUE (content.size() > start.size() && content.rfind (start, 0) == 0 && content != "(unreadable)")
                << what << ": " << file << " = " << shown (content.substr (0, 40));
            after.erase (std::remove_if (after.begin(), after.end(), [&] (const Bytes& e) { return e.rfind (file + " = ", 0) == 0; }),
                         after.end());
            ::unlink ((root + "/" + file).c_str());
        }

        EXPECT_EQ (after, before) << what << shownList (after);
    }
}

TEST_F (HostOutputNames, AnOutputThatNamesAnInputIsRefusedBeforeTheRun)
{
    // Directly, through a link, as a hard link, and as the event list: exit code 2, no file
    // touched. (Not refused, the preset became a MIDI file and the state a new state.)
    const std::vector<Bytes> cases[] = {
        { "--preset", "p.kvpreset", "--out", "p.kvpreset" },
        { "--preset", "plink", "--out", "p.kvpreset" },
        { "--preset", "p.kvpreset", "--out", "plink" },
        { "--preset", "p.kvpreset", "--out", "w.mid", "--events", "./p.kvpreset" },
        { "--preset", "sub/../../p.kvpreset", "--out", "p.kvpreset" },
        { "--state", "s.state", "--save-state", "s.state" },
        { "--state", "s.state", "--save-state", "slink" },
        { "--state", "s.state", "--save-state", "shard.state" },
        { "--state", "slink", "--out", "w.mid", "--events", "s.state" },
        { "--state", "s.state", "--preset", "p.kvpreset", "--out", "w.mid", "--save-state", "shard.state" },
        // Through the folder whose name is an overlong "..": not followed by the check, still by the read.
        { "--preset", "badpath", "--out", "p.kvpreset" },
        { "--state", "badpath.state", "--out", "w.mid", "--save-state", "s.state" },
    };

    ASSERT_EQ (::symlink (("../" + dot2 + dot2 + "/../b/p.kvpreset").c_str(), (work + "/badpath").c_str()), 0);
    ASSERT_EQ (::symlink (("../" + dot2 + dot2 + "/../b/s.state").c_str(), (work + "/badpath.state").c_str()), 0);
    const auto before = snapshot (root);
    for (const auto& c : cases)
    {
        std::vector<Bytes> arguments { "--quiet", "--bars", "1" };
        arguments.insert (arguments.end(), c.begin(), c.end());
        const auto run = runHost (work, arguments);
        Bytes what;
        for (auto& a : c)
            what += a + " ";
        EXPECT_EQ (run.exitCode, 2) << what << ": " << run.errors;
        EXPECT_NE (run.errors.find (" name one file: "), std::string::npos) << what << ": " << run.errors;
        EXPECT_EQ (snapshot (root), before) << what << shownList (snapshot (root));
    }

    // The same inputs with outputs of their own play.
    const auto run = runHost (work, { "--quiet", "--bars", "1", "--state", "slink", "--preset", "plink", "--out", "w.mid", "--save-state", "w.state" });
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (readBytes (work + "/p.kvpreset"), bluesPreset);
}

TEST_F (HostOutputNames, StandardOutputCarriesTheEventListAloneAndNoRegularFileIsNamedForWhatItIs)
{
    // With --events - the summary goes to standard error: the list is the one a file receives.
    const auto toFile = runHost (work, { "--bars", "1", "--out", "f.mid", "--events", "f.txt" });
    ASSERT_EQ (toFile.exitCode, 0) << toFile.errors;
    EXPECT_NE (toFile.output.find ("Wrote "), std::string::npos) << toFile.output;

    const auto toOutput = runHost (work, { "--bars", "1", "--out", "g.mid", "--events", "-" });
    ASSERT_EQ (toOutput.exitCode, 0) << toOutput.errors;
    EXPECT_EQ (toOutput.output, readBytes (work + "/f.txt"));
    EXPECT_NE (toOutput.errors.find ("Played "), std::string::npos) << toOutput.errors;
    EXPECT_NE (toOutput.errors.find ("Wrote g.mid"), std::string::npos) << toOutput.errors;

    // Standard output is a pipe here: named as the process's own, pointing to --events -, not
    // "No such file or directory" for /proc's name of it.
    const auto before = snapshot (root);
    struct Target { const char* name; int exitCode; const char* message; };
    const Target targets[] = {
        { "/dev/stdout", 2, "/dev/stdout names this process's own standard output, not a file; to send the event list to standard output use --events -" },
        { "/dev/null",   1, "cannot write /dev/null: Not a regular file (a device)" },
        { "dir",         1, "cannot write " },
    };

    for (const auto& [target, exitCode, message] : targets)
        for (const auto* option : { "--out", "--save-state" })
        {
            const auto run = runHost (work, { "--quiet", "--bars", "1", "--out", "w.mid", option, target });
            EXPECT_EQ (run.exitCode, exitCode) << option << " " << target << ": " << run.errors;
            EXPECT_NE (run.errors.find (message), std::string::npos) << option << " " << target << ": " << run.errors;
            EXPECT_EQ (snapshot (root), before) << option << " " << target;
        }
}

TEST_F (HostOutputNames, ParameterIdsAreMatchedExactlyAlways)
{
    // Once matched without regard to case after the same id in lower case, never alone.
    const std::vector<Bytes> cases[] = {
        { "ZENTRA_ROW1_SCALE=13" },
        { "zentra_row1_scale=13", "ZENTRA_ROW1_SCALE=0" },
        { "zentra_row1_scale=13", "Zentra_row1_scale=0" },
    };

    const auto before = snapshot (root);
    for (const auto& c : cases)
    {
        std::vector<Bytes> arguments { "--quiet", "--bars", "1" };
        arguments.insert (arguments.end(), c.begin(), c.end());
        const auto run = runHost (work, arguments);
        EXPECT_EQ (run.exitCode, 1) << c.back() << ": " << run.errors;
        EXPECT_NE (run.errors.find ("no parameter with the ID " + c.back().substr (0, c.back().find ('='))), std::string::npos) << run.errors;
        EXPECT_EQ (snapshot (root), before) << c.back();
    }

    EXPECT_EQ (runHost (work, { "--quiet", "--bars", "1", "--out", "w.mid", "zentra_row1_scale=13" }).exitCode, 0);
}

TEST (HostOutputNamesOnExfat, OutputsThatAreOneFileOnAStickAreRefusedInEveryLocale)
{
    // On an exFAT stick (through FUSE here, which gives each spelling of a name an inode number of
    // its own) a letter beyond ASCII in either case, or a folder spelled in another case, names
    // one file: written as two outputs, one would be lost. Refused before the run in the C
    // locale and a UTF-8 one alike, exit code 2, nothing on the stick changed; names the stick
    // keeps apart (a decomposed accent, sharp s and "SS") are written.
    kvz::test::ExfatStick stick (16);
    if (! stick.mounted)
        GTEST_SKIP() << stick.why;

    const Bytes folder = stick.folder.getFullPathName().toStdString();
    ASSERT_EQ (::mkdir ((folder + "/Dir").c_str(), 0755), 0);
    ASSERT_TRUE (writeBytes (folder + "/\xc3\xbf\xc3\xa9.mid", "planted"));

    const auto listing = [&]
    {
        juce::StringArray entries;
        for (const auto& f : stick.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            entries.add (f.getRelativePathFrom (stick.folder)
                         + (f.isDirectory() ? "/" : " = " + f.loadFileAsString().substring (0, 8) + "... (" + juce::String (f.getSize()) + " bytes)"));
        entries.sort (false);
        return shown (entries.joinIntoString (", ").toStdString());
    };

    // What the stick takes for one file: the fault is real there.
    const std::pair<Bytes, Bytes> oneFile[] = {
        { "\xc3\x89.mid", "\xc3\xa9.mid" }, { "\xcf\x83", "\xce\xa3" }, { "\xd0\xb4", "\xd0\x94" }, { "Dir/x.mid", "dir/X.MID" },
    };
    for (const auto& [first, second] : oneFile)
    {
        ASSERT_TRUE (writeBytes (folder + "/" + first, "one"));
        EXPECT_EQ (readBytes (folder + "/" + second), "one") << shown (first) << " and " << shown (second);
        ASSERT_EQ (::unlink ((folder + "/" + second).c_str()), 0);
    }
    EXPECT_EQ (readBytes (folder + "/\xc5\xb8\xc3\x89.mid"), "planted");

    const std::vector<Bytes> refused[] = {
        { "--out", "\xc3\x89.mid", "--events", "\xc3\xa9.mid" },
        { "--out", "\xcf\x83", "--events", "\xce\xa3" },
        { "--out", "\xcf\x82.mid", "--save-state", "\xce\xa3.MID" },
        { "--out", "\xd0\xb4.mid", "--events", "\xd0\x94.mid" },
        { "--out", "Dir/x.mid", "--events", "dir/X.MID" },
        { "--out", "Dir/a.mid", "--save-state", "DIR/a.txt" },
        { "--out", "w.mid", "--events", "\xc3\xbf\xc3\xa9.mid", "--save-state", "\xc5\xb8\xc3\x89.mid" },
    };
    const std::vector<Bytes> apart[] = {
        { "--out", "\xc3\xa9.mid", "--events", "e\xcc\x81.mid" },
        { "--out", "\xc3\x9f.mid", "--events", "SS.mid" },
    };

    const auto before = listing();
    for (const char* locale : { "C", "C.UTF-8" })
    {
        kvz::test::ScopedEnv inLocale ("LC_ALL", locale);
        for (const auto& c : refused)
        {
            std::vector<Bytes> arguments { "--quiet", "--bars", "1" };
            arguments.insert (arguments.end(), c.begin(), c.end());
            const auto run = runHost (folder, arguments);
            const auto what = shown (c[1] + " " + c.back()) + " in " + locale;
            EXPECT_EQ (run.exitCode, 2) << what << ": " << run.errors;
            EXPECT_NE (run.errors.find (" name one file: "), std::string::npos) << what << ": " << run.errors;
            EXPECT_EQ (listing(), before) << what;
        }

        for (const auto& c : apart)
        {
            const auto run = runHost (folder, { "--quiet", "--bars", "1", c[0], c[1], c[2], c[3] });
            const auto what = shown (c[1] + " " + c[3]) + " in " + locale;
            EXPECT_EQ (run.exitCode, 0) << what << ": " << run.errors;
            EXPECT_EQ (readBytes (folder + "/" + c[1]).rfind ("MThd", 0), 0u) << what;
            EXPECT_EQ (readBytes (folder + "/" + c[3]).rfind ("sample\tseconds", 0), 0u) << what;
            ::unlink ((folder + "/" + c[1]).c_str());
            ::unlink ((folder + "/" + c[3]).c_str());
            EXPECT_EQ (listing(), before) << what;
        }
    }
}
