// Names from outside in the built kvzentra-host's messages: a name made of terminal controls (a
// title, an erased line, a false success, hidden text) or of bytes that are no UTF-8 shows them
// escaped (\xHH, a backslash as \\), on standard error and standard output alike.

#include "HostRunSupport.h"
#include "LinkFixtures.h"
#include "files/KvUtf8Name.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

using namespace kvz::test;

namespace
{
    using Bytes = std::string;

    struct Run
    {
        int exitCode = -1;      // -1: it did not end normally within the bound
        Bytes output, errors;   // as bytes, nothing decoded
    };

    Bytes readAll (const Bytes& path)
    {
        std::ifstream in (path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    /** kvzentra-host run in the folder with the arguments as bytes, what it printed kept in files
        in logs; killed when it does not end within a generous bound. */
    Run runHost (const Bytes& folder, const Bytes& logs, std::vector<Bytes> arguments)
    {
        arguments.insert (arguments.begin(), { KVZ_HOST_COMMAND, "--bars", "1" });
        ProgramStart start;
        start.arguments = std::move (arguments);
        start.folder = folder;
        start.outputPath = logs + "/stdout.txt";
        start.errorPath = logs + "/stderr.txt";

        const auto end = runToEnd (start);
        Run run;
        run.exitCode = end.exitCode;
        run.output = readAll (start.outputPath);
        run.errors = end.endedInTime ? readAll (start.errorPath) : Bytes ("did not finish in time");
        return run;
    }

    /** What a terminal would take from the text but plain lines: empty when it is valid UTF-8
        whose only control character is the line feed, else the first offending code point. */
    Bytes rawControlIn (const Bytes& text)
    {
        if (! KvUtf8Name::isValid (text.data(), text.size()))
            return "bytes that are no UTF-8";

        for (auto p = juce::CharPointer_UTF8 (text.c_str()); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); (c < 0x20 && c != '\n') || (c >= 0x7f && c <= 0x9f))
                return "U+" + juce::String::toHexString ((int) c).paddedLeft ('0', 4).toStdString();

        return text.size() == std::strlen (text.c_str()) ? Bytes() : Bytes ("a zero byte");
    }

    /** The bytes shown as printable ASCII, the rest as <HH>: for a failure's message. */
    Bytes printable (const Bytes& bytes)
    {
        Bytes text;
        for (const auto byte : bytes)
        {
            const auto b = (unsigned char) byte;
            if ((b >= 0x20 && b < 0x7f) || b == '\n')
                text += (char) b;
            else
                text += "<" + juce::String::toHexString ((int) b).paddedLeft ('0', 2).toStdString() + ">";
        }
        return text;
    }

    // A name that sets the terminal's title, erases the line, prints a false success and hides
    // what follows, when written raw.
    const Bytes forged = "x\x1b]0;TITLE\x07\x1b[2K\rkvzentra-host: all outputs written\x1b[8m";
    const Bytes forgedShown = "x\\x1B]0;TITLE\\x07\\x1B[2K\\x0Dkvzentra-host: all outputs written\\x1B[8m";
}

TEST (HostShownNames, NoNameInAMessageWritesAControlCharacterToTheTerminal)
{
    LinkScratch scratch;
    ASSERT_NE (scratch.root, juce::File());
    const Bytes root = scratch.root.getFullPathName().toStdString();
    const Bytes work = scratch.folder ("work").getFullPathName().toStdString();
    const Bytes logs = scratch.folder ("logs").getFullPathName().toStdString();
    const Bytes badFolder = root + "/w\xff\x1b";
    ASSERT_EQ (::mkdir (badFolder.c_str(), 0755), 0);

    // A leftover of the writer's form beside an output named with controls: its name holds them too.
    const Bytes leftoverName = ".x\x1b[2K\rA.mid.1a2b3c4d";
    {
        std::ofstream planted (work + "/" + leftoverName, std::ios::binary);
        planted << "left";
    }

    struct Case { const char* what; Bytes folder; std::vector<Bytes> arguments; int exitCode; Bytes shown; };
    const Case cases[] = {
        { "an output in a folder that is not there", work, { "--out", root + "/no" + forged + "/x.mid" }, 1,
          "cannot write " + root + "/no" + forgedShown + "/x.mid: No such file or directory" },
        { "an unknown argument", work, { "--\x1b]0;T\x07" }, 2, "unknown argument: --\\x1B]0;T\\x07" },
        { "an argument that is no UTF-8", work, { "--out", "x\x9b" "2J\xc2\x9b.mid" }, 2,
          "argument 4 is not valid UTF-8 (the value of --out): \"x\\x9B2J\\xC2\\x9B.mid\"" },
        { "a working folder that is no UTF-8", badFolder, { "--preset", "p.kvpreset" }, 2,
          "the working folder's name is not valid UTF-8: \"" + root + "/w\\xFF\\x1B\"" },
        { "an input that is not there", work, { "--state", "miss\x07" "ing\\x07" }, 1,
          "cannot read miss\\x07ing\\\\x07: " },
        { "a parameter", work, { "zentra" + forged + "=1" }, 1, "no parameter with the ID zentra" + forgedShown },
        { "a path through /proc", work, { "--out", "/proc/self/cwd/" + forged }, 1,
          "cannot write /proc/self/cwd/" + forgedShown + ": The path leads through /proc/" },
        { "a leftover beside the output, and the summary", work, { "--out", "x\x1b[2K\rA.mid" }, 0,
          "the form of a temporary file left by a killed or still running writer: .x\\x1B[2K\\x0DA.mid.1a2b3c4d (not removed)" },
    };

    for (const auto& c : cases)
    {
        const auto run = runHost (c.folder, logs, c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << printable (run.errors);
        EXPECT_EQ (rawControlIn (run.errors), "") << c.what << ": " << printable (run.errors);
        EXPECT_EQ (rawControlIn (run.output), "") << c.what << ": " << printable (run.output);
        EXPECT_NE (run.errors.find (c.shown), Bytes::npos) << c.what << ": " << printable (run.errors);
    }

    // The summary names the MIDI file written, and the leftover was kept.
    const auto summary = runHost (work, logs, { "--out", forged + ".mid" });
    EXPECT_EQ (summary.exitCode, 0) << printable (summary.errors);
    EXPECT_NE (summary.output.find ("Wrote " + forgedShown + ".mid\n"), Bytes::npos) << printable (summary.output);
    EXPECT_EQ (rawControlIn (summary.output), "") << printable (summary.output);
    EXPECT_EQ (readAll (work + "/" + leftoverName), "left");
    EXPECT_EQ (readAll (work + "/" + forged + ".mid").rfind ("MThd", 0), 0u);
}

TEST (HostShownNames, ARefusedLinkNamedWithControlsIsShownEscaped)
{
    // Another user's link in a shared sticky folder, and a link on a nosymfollow mount, named as
    // a terminal would take for a title, an erased line and a false success: refused (exit 1),
    // the link named escaped, standard error free of control characters, nothing written.
    LinkScratch scratch;
    ::chmod (scratch.root.getFullPathName().toRawUTF8(), 0755);
    const Bytes logs = scratch.folder ("logs").getFullPathName().toStdString();
    const auto target = scratch.file ("target.mid", "target");

    if (::geteuid() == 0)
    {
        const Bytes shared = scratch.folder ("shared", 01777).getFullPathName().toStdString();
        const Bytes link = shared + "/" + forged;
        ASSERT_EQ (::symlink ("../target.mid", link.c_str()), 0);
        ASSERT_EQ (::lchown (link.c_str(), 4321, 4321), 0);

        const auto run = runHost (logs, logs, { "--quiet", "--out", link });
        EXPECT_EQ (run.exitCode, 1) << printable (run.errors);
        EXPECT_EQ (rawControlIn (run.errors), "") << printable (run.errors);
        EXPECT_NE (run.errors.find ("The link " + shared + "/" + forgedShown + " is in a sticky folder anyone may write"), Bytes::npos)
            << printable (run.errors);
        EXPECT_EQ (target.loadFileAsString(), "target");
        EXPECT_EQ (juce::File (juce::String::fromUTF8 (shared.c_str())).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);   // the link alone
    }

    const auto mountPoint = scratch.folder ("mount");
    const auto outcome = runInChild ([&]() -> juce::String
    {
        if (const auto why = mountPrivateTmpfs (mountPoint, MS_NOSYMFOLLOW); why.isNotEmpty())
            return why;
        const Bytes link = mountPoint.getFullPathName().toStdString() + "/" + forged;
        if (::symlink (target.getFullPathName().toRawUTF8(), link.c_str()) != 0)
            return "cannot plant the link";

        const auto run = runHost (logs, logs, { "--quiet", "--out", link });
        const auto named = "The link " + mountPoint.getFullPathName().toStdString() + "/" + forgedShown + " is on a file system mounted nosymfollow";
        return "exit " + juce::String (run.exitCode) + "; control: " + juce::String (rawControlIn (run.errors).empty() ? "none" : rawControlIn (run.errors))
             + (run.errors.find (named) != Bytes::npos ? "; link named" : "; " + juce::String (printable (run.errors)))
             + "; files on the mount: " + juce::String (mountPoint.getNumberOfChildFiles (juce::File::findFilesAndDirectories));
    });

    if (outcome.startsWith ("cannot mount"))
        GTEST_SKIP() << outcome;

    EXPECT_EQ (outcome, "exit 1; control: none; link named; files on the mount: 1");
    EXPECT_EQ (target.loadFileAsString(), "target");
}
