// The host's outputs are each walked once: the checks it makes before a run (two outputs that
// are one file, leftovers beside them) look at the folder the file is then written into, so a
// folder swapped for a link after the walk can neither slip past them nor redirect a write.

#include "OutputFiles.h"
#include "files/KvRegularFile.h"
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace
{
    /** Counts the walks that enter each folder; the first to enter "swapped" renames it aside
        and leaves a link to "target" in its place, as another process could. */
    struct WalkWatch
    {
        juce::File swapped, target, aside;
        bool done = false;
        std::map<juce::String, int> entered;
    };

    WalkWatch* walkWatch = nullptr;

    void watchWalk (const juce::String& folderReached)
    {
        ++walkWatch->entered[folderReached];

        if (! walkWatch->done && folderReached == walkWatch->swapped.getFullPathName())
        {
            walkWatch->done = true;
            walkWatch->swapped.moveFileTo (walkWatch->aside);
            ::symlink (walkWatch->target.getFileName().toRawUTF8(), walkWatch->swapped.getFullPathName().toRawUTF8());
        }
    }

    struct ScopedWalkWatch
    {
        explicit ScopedWalkWatch (WalkWatch& watch)
        {
            walkWatch = &watch;
            KvRegularFile::walkStepForTesting = watchWalk;
        }

        ~ScopedWalkWatch()
        {
            KvRegularFile::walkStepForTesting = nullptr;
            walkWatch = nullptr;
        }
    };
}

TEST (HostOutputWalk, TheChecksBeforeARunLookAtTheFolderEachOutputIsWrittenInto)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kvz-output-walk", "", false);
    ASSERT_TRUE (root.createDirectory());
    const juce::ScopeGuard removeRoot { [&] { root.deleteRecursively(); } };

    WalkWatch watch;
    watch.target = root.getChildFile ("one");
    watch.swapped = root.getChildFile ("two");
    watch.aside = root.getChildFile ("two-walked");
    ASSERT_TRUE (watch.target.createDirectory());
    ASSERT_TRUE (watch.swapped.createDirectory());
    ASSERT_TRUE (watch.swapped.getChildFile (".song.mid.0123abcd").replaceWithText ("left by a killed writer"));

    kvz::host::OutputFiles outputs;
    juce::String clash;
    juce::StringArray leftovers;
    {
        const ScopedWalkWatch scoped (watch);
        outputs.push_back (std::make_unique<kvz::host::OutputFile> (watch.target.getChildFile ("song.mid"), "--out"));
        outputs.push_back (std::make_unique<kvz::host::OutputFile> (watch.swapped.getChildFile ("song.mid"), "--events"));
        clash = kvz::host::findOutputClash (outputs);
        leftovers = kvz::host::findLeftovers (outputs);
    }

    ASSERT_TRUE (watch.done);
    EXPECT_EQ (watch.entered[watch.target.getFullPathName()], 1);
    EXPECT_EQ (watch.entered[watch.swapped.getFullPathName()], 1);

    // "two" now leads to "one", but the second output is written in the folder walked.
    EXPECT_EQ (clash, juce::String());
    ASSERT_EQ (leftovers.size(), 1) << leftovers.joinIntoString (", ");
    EXPECT_TRUE (leftovers[0].endsWith ("/.song.mid.0123abcd")) << leftovers[0];

    std::vector<KvRegularFile::Staged*> staged;
    const char* contents[] = { "first", "second" };
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        auto& file = outputs[i]->staged;
        ASSERT_TRUE (file.begin().wasOk()) << file.getStatus().getErrorMessage();
        ASSERT_TRUE (file.writeText (contents[i], false, false, nullptr));
        ASSERT_TRUE (file.finish().wasOk()) << file.getStatus().getErrorMessage();
        staged.push_back (&file);
    }

    const auto committed = KvRegularFile::commitTogether (staged);
    ASSERT_TRUE (committed.wasOk()) << committed.getErrorMessage();
    EXPECT_EQ (watch.target.getChildFile ("song.mid").loadFileAsString(), "first");
    EXPECT_EQ (watch.aside.getChildFile ("song.mid").loadFileAsString(), "second");
}
