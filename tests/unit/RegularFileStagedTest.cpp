// Outputs written piece by piece into temporary files and put in place together: all of them
// or none, whatever fails on the way.

#include "ChildProcessSupport.h"
#include "core/KvRegularFile.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
    struct Folder
    {
        Folder()
        {
            const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
            root = base.getNonexistentChildFile ("staged-file", {}, false);
            root.createDirectory();
        }

        ~Folder() { root.deleteRecursively (false); }

        juce::File add (const juce::String& name, const juce::String& content, mode_t mode = 0644) const
        {
            auto f = root.getChildFile (name);
            EXPECT_TRUE (f.replaceWithText (content));
            ::chmod (f.getFullPathName().toRawUTF8(), mode);
            return f;
        }

        /** Every entry, hidden ones too, with its content: "a=content, b/, ...". */
        juce::String contents() const
        {
            juce::StringArray entries;
            for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                entries.add (f.getFileName() + (f.isDirectory() ? juce::String ("/") : "=" + f.loadFileAsString()));
            entries.sort (false);
            return entries.joinIntoString (", ");
        }

        /** The hidden temporary files being written for a name. */
        juce::Array<juce::File> temporariesOf (const juce::String& name) const
        {
            return root.findChildFiles (juce::File::findFiles, false, "." + name + ".*", juce::File::FollowSymlinks::no);
        }

        juce::File root;
    };

    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
}

TEST (RegularFileStaged, OutputsArePutInPlaceAllOrNone)
{
    // An old file, a new one and another old one: the third fails at its rename, after the first
    // two were renamed. What stood before must stand again, and nothing else.
    enum class Breakage { none, temporaryRemoved, folderInTheWay };

    for (const auto breakage : { Breakage::none, Breakage::temporaryRemoved, Breakage::folderInTheWay })
    {
        Folder folder;
        const auto a = folder.add ("a.mid", "old a", 0640);
        const auto n = folder.root.getChildFile ("n.txt");
        const auto b = folder.add ("b.state", "old b");

        std::vector<std::unique_ptr<KvRegularFile::Staged>> staged;
        for (const auto& [file, text] : { std::pair { a, "new a" }, { n, "new n" }, { b, "new b" } })
        {
            staged.push_back (std::make_unique<KvRegularFile::Staged> (file));
            *staged.back() << text;
            ASSERT_TRUE (staged.back()->finish().wasOk());
        }

        // Nothing has changed yet but the temporary files beside the targets.
        for (auto* name : { "a.mid", "n.txt", "b.state" })
            EXPECT_EQ (folder.temporariesOf (name).size(), 1) << name;
        EXPECT_EQ (a.loadFileAsString(), "old a");

        if (breakage == Breakage::temporaryRemoved)
        {
            for (auto& t : folder.temporariesOf ("b.state"))
                t.deleteFile();
        }
        else if (breakage == Breakage::folderInTheWay)
        {
            ASSERT_TRUE (b.deleteFile());
            ASSERT_TRUE (b.getChildFile ("inside").createDirectory());
        }

        const auto result = KvRegularFile::commitTogether ({ staged[0].get(), staged[1].get(), staged[2].get() });
        staged.clear();

        switch (breakage)
        {
            case Breakage::none:
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_EQ (folder.contents(), "a.mid=new a, b.state=new b, n.txt=new n");
                EXPECT_EQ (modeOf (a), (mode_t) 0640);
                break;

            case Breakage::temporaryRemoved:
                EXPECT_EQ (result.getErrorMessage(), "No such file or directory");
                EXPECT_EQ (folder.contents(), "a.mid=old a, b.state=old b");
                EXPECT_EQ (modeOf (a), (mode_t) 0640);
                break;

            case Breakage::folderInTheWay:
                EXPECT_EQ (result.getErrorMessage(), "Is a directory");
                EXPECT_EQ (folder.contents(), "a.mid=old a, b.state/");
                break;
        }
    }
}

TEST (RegularFileStaged, WritesOfAnySizeAndGoingBackToFillInALength)
{
    Folder folder;
    const auto target = folder.add ("big.bin", "old");

    juce::MemoryOutputStream expected;
    {
        KvRegularFile::Staged staged (target);
        staged.writeIntBigEndian (0);
        expected.writeIntBigEndian (0);
        juce::Random random (3);
        for (int piece = 0; piece < 200; ++piece)
        {
            juce::MemoryBlock bytes ((size_t) random.nextInt (3000));
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            staged.write (bytes.getData(), bytes.getSize());
            expected.write (bytes.getData(), bytes.getSize());
        }

        const auto end = staged.getPosition();
        ASSERT_TRUE (staged.setPosition (0));
        staged.writeIntBigEndian ((int) end);
        ASSERT_TRUE (staged.setPosition (end));
        expected.setPosition (0);
        expected.writeIntBigEndian ((int) end);
        expected.setPosition (end);

        ASSERT_TRUE (staged.finish().wasOk());
        ASSERT_TRUE (KvRegularFile::commitTogether ({ &staged }).wasOk());
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_GT (written.getSize(), (size_t) 1 << 17) << "more than one buffer";
    EXPECT_TRUE (written == expected.getMemoryBlock());
    EXPECT_FALSE (folder.contents().contains (",")) << folder.contents();

    // Only within what was written; a failure sticks and nothing is put in place.
    KvRegularFile::Staged staged (target);
    staged << "abc";
    EXPECT_FALSE (staged.setPosition (4));
    EXPECT_FALSE (staged.write ("x", 1));
    EXPECT_EQ (staged.finish().getErrorMessage(), "Invalid argument");
    EXPECT_TRUE (KvRegularFile::commitTogether ({ &staged }).failed());
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_TRUE (after == expected.getMemoryBlock());
}

TEST (RegularFileStaged, AFileSizeLimitFailsTheWriteAndLeavesNothing)
{
    Folder folder;
    const auto old = folder.add ("a.mid", "old a");
    const auto fresh = folder.root.getChildFile ("b.txt");

    const auto outcome = kvz::test::runInChild ([&]
    {
        KvRegularFile::Staged small (old), large (fresh);
        small << "new a";
        const juce::String line ("0123456789abcdef\n");
        for (int i = 0; i < 1000; ++i)
            large << line;

        const auto smallDone = small.finish(), largeDone = large.finish();
        const auto committed = KvRegularFile::commitTogether ({ &small, &large });
        return smallDone.getErrorMessage() + "|" + largeDone.getErrorMessage() + "|" + committed.getErrorMessage();
    }, 4096);

    EXPECT_EQ (outcome, "|File too large|File too large");
    EXPECT_EQ (folder.contents(), "a.mid=old a");
}
