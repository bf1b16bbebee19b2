// After its commit the built kvzentra-host looks at each output again where it put it: two names
// that were one file by a way no check before the run could see (here a bindfs view of the
// folder of another output) end the run with exit 1 and a message naming the lost output.

#include "HostRunSupport.h"
#include "LinkFixtures.h"
#include <gtest/gtest.h>

using namespace kvz::test;

namespace
{
    /** kvzentra-host run in the folder, its standard output discarded and its errors read from a
        file in logs; killed when it does not end within a generous bound. */
    HostRun runHost (const juce::File& folder, const juce::File& logs, const juce::StringArray& arguments)
    {
        return runForErrors (quietHostStart (folder, logs, arguments));
    }

    /** A program's exit code, run to its end with its output discarded; -1 when it cannot start. */
    int runProgram (const juce::StringArray& arguments, juce::String& output)
    {
        juce::ChildProcess process;
        if (! process.start (arguments))
            return -1;
        output = process.readAllProcessOutput().trim();
        return process.waitForProcessToFinish (60000) ? (int) process.getExitCode() : -1;
    }

    /** A bindfs (FUSE) view of a folder, mounted until this goes; why not, where it cannot be. */
    struct BindfsView
    {
        BindfsView (const juce::File& source, const juce::File& at) : view (at)
        {
            juce::String output;
            const int ended = runProgram ({ "bindfs", "--no-allow-other", source.getFullPathName(), at.getFullPathName() }, output);
            struct stat s {}, v {};
            if (ended == -1)
                why = "needs bindfs (scripts/setup.sh installs it)";
            else if (ended != 0)
                why = "bindfs cannot mount here: " + output;
            else if (::stat (source.getFullPathName().toRawUTF8(), &s) != 0 || ::stat (at.getFullPathName().toRawUTF8(), &v) != 0
                      || s.st_dev == v.st_dev)
                why = "bindfs mounted nothing at " + at.getFullPathName();
            mounted = ended == 0;
        }

        ~BindfsView()
        {
            juce::String output;
            if (mounted && runProgram ({ "fusermount", "-u", view.getFullPathName() }, output) != 0)
                runProgram ({ "umount", "-l", view.getFullPathName() }, output);
        }

        juce::File view;
        juce::String why;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (BindfsView)
    };

    bool isState (const juce::File& f)     { juce::MemoryBlock m; return f.loadFileAsData (m) && m.getSize() > 4 && std::memcmp (m.getData(), "VC2!", 4) == 0; }
    bool isMidi (const juce::File& f)      { return f.loadFileAsString().startsWith ("MThd"); }
    bool isEventList (const juce::File& f) { return f.loadFileAsString().startsWith ("sample\tseconds"); }
}

TEST (HostOutputCheckedAfterCommit, AnOutputThroughABindfsViewOfAnotherOutputsFolderIsNamedLost)
{
    // "--out src/o.mid --events view/x.txt --save-state src/x.txt", view a bindfs view of src:
    // the event list and the state are one file, which bindfs gives a device of its own, so no
    // check before the run sees it. The state, put in place after the event list, holds it: exit
    // 1, the event list named lost, the other outputs in place, nothing hidden left beside them.
    // Alike whether the files were there before or not. Names that are two files through the
    // view are written with exit 0.
    LinkScratch scratch;
    const auto src = scratch.folder ("src");
    const auto logs = scratch.folder ("logs");
    const BindfsView bindfs (src, scratch.folder ("view"));
    if (bindfs.why.isNotEmpty())
        GTEST_SKIP() << bindfs.why;

    for (const bool there : { false, true })
    {
        const auto what = juce::String (there ? "over the files of the run before" : "new files");
        const auto run = runHost (scratch.root, logs, { "--out", "src/o.mid", "--events", "view/x.txt", "--save-state", "src/x.txt" });
        EXPECT_EQ (run.exitCode, 1) << what << ": " << run.errors;
        EXPECT_TRUE (run.errors.contains ("lost --events view/x.txt: Another file stands at its name"))
            << what << ": " << run.errors;
        EXPECT_FALSE (run.errors.contains ("--save-state")) << what << ": " << run.errors;
        EXPECT_EQ (listing (src), "o.mid x.txt") << what;
        EXPECT_TRUE (isMidi (src.getChildFile ("o.mid"))) << what;
        EXPECT_TRUE (isState (src.getChildFile ("x.txt"))) << what;
    }

    const auto apart = runHost (scratch.root, logs, { "--out", "src/o.mid", "--events", "view/y.txt", "--save-state", "src/x.txt" });
    EXPECT_EQ (apart.exitCode, 0) << apart.errors;
    EXPECT_EQ (listing (src), "o.mid x.txt y.txt");
    EXPECT_TRUE (isEventList (src.getChildFile ("y.txt")));
    EXPECT_TRUE (isState (src.getChildFile ("x.txt")));
}
