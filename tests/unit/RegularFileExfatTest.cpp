// Writing on a USB stick's file system (exFAT): letter case folded, no swaps, no hard links, no
// unnamed files. Two names differing in case are one file, and a small file replaces a large
// one with no room for a copy of it.

#include "ExfatStick.h"
#include "SharedFolderSupport.h"
#include "files/KvRegularFile.h"
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
    using kvz::test::contentsOf;
    using kvz::test::ExfatStick;

    juce::int64 freeBytes (const juce::File& folder)
    {
        struct statvfs info {};
        return ::statvfs (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::int64) info.f_bavail * (juce::int64) info.f_frsize : -1;
    }
}

TEST (RegularFileExfat, NamesDifferingInLetterCaseAreOneFileThere)
{
    ExfatStick stick (16);
    if (! stick.mounted)
        GTEST_SKIP() << stick.why;

    // The stick folds letter case: the fault this guards against is real there.
    const auto lower = stick.folder.getChildFile ("a.mid"), upper = stick.folder.getChildFile ("A.MID");
    ASSERT_TRUE (KvRegularFile::replaceWithText (lower, "midi").wasOk());
    ASSERT_EQ (upper.loadFileAsString(), "midi");

    for (const bool exists : { true, false })
    {
        KvRegularFile::Destination first, second;
        ASSERT_TRUE (KvRegularFile::findDestination (lower, first).wasOk());
        ASSERT_TRUE (KvRegularFile::findDestination (upper, second).wasOk());
        EXPECT_TRUE (first.isSameFileAs (second)) << (exists ? "existing" : "new");
        if (exists)
        {
            ASSERT_TRUE (lower.deleteFile());
        }
    }

    KvRegularFile::Destination first, second;
    ASSERT_TRUE (KvRegularFile::findDestination (lower, first).wasOk());
    ASSERT_TRUE (KvRegularFile::findDestination (stick.folder.getChildFile ("b.mid"), second).wasOk());
    EXPECT_FALSE (first.isSameFileAs (second));
}

TEST (RegularFileExfat, TheCaseRuleJoinsSomeNamesTheStickKeepsApart)
{
    // The rule for outputs that are one file is Unicode's simple case folding, which joins more
    // than the stick's own case table: signs that fold to a letter, other forms of a letter,
    // letters younger than the table, and everything beyond the BMP. These are two files on the
    // stick (and one in a case-folding folder of ext4 or f2fs), yet taken for one: refused as
    // outputs, as docs/host.md says. What the stick does join the rule joins too.
    ExfatStick stick (16);
    if (! stick.mounted)
        GTEST_SKIP() << stick.why;

    struct Case { const char* first; const char* second; bool oneOnTheStick; const char* what; };
    const Case cases[] = {
        { "\xe2\x84\xaa", "k",                    false, "Kelvin sign and k" },
        { "\xc2\xb5",     "\xce\xbc",            false, "micro sign and Greek mu" },
        { "\xc5\xbf",     "s",                    false, "long s and s" },
        { "\xe1\xb2\x90", "\xe1\x83\x90",       false, "Georgian Mtavruli and Mkhedruli an" },
        { "\xea\xad\xb0", "\xe1\x8e\xa0",       false, "Cherokee a, small and capital" },
        { "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", false, "Deseret long i, beyond the BMP" },
        { "\xc3\x89",     "\xc3\xa9",            true,  "E acute" },
        { "\xcf\x82",     "\xce\xa3",            true,  "final sigma and capital sigma" },
    };

    for (const auto& c : cases)
    {
        const auto first = stick.folder.getChildFile (juce::String::fromUTF8 (c.first) + ".mid");
        const auto second = stick.folder.getChildFile (juce::String::fromUTF8 (c.second) + ".mid");
        ASSERT_TRUE (KvRegularFile::replaceWithText (first, "first").wasOk()) << c.what;
        EXPECT_EQ (second.existsAsFile(), c.oneOnTheStick) << c.what;

        KvRegularFile::Destination a, b;
        ASSERT_TRUE (KvRegularFile::findDestination (first, a).wasOk()) << c.what;
        ASSERT_TRUE (KvRegularFile::findDestination (second, b).wasOk()) << c.what;
        EXPECT_TRUE (a.isSameFileAs (b)) << c.what;
        ASSERT_TRUE (first.deleteFile()) << c.what;
    }
}

TEST (RegularFileExfat, ASmallFileReplacesALargeOneWithLittleRoomLeft)
{
    // A 10 MB event list and a small MIDI file on a stick with 1 MB free: the old files are
    // renamed aside for the undo, never copied, so the new small ones fit.
    ExfatStick stick (32);
    if (! stick.mounted)
        GTEST_SKIP() << stick.why;

    const auto list = stick.folder.getChildFile ("song.txt"), midi = stick.folder.getChildFile ("song.mid");
    const auto filler = stick.folder.getChildFile ("filler.bin");
    {
        juce::MemoryBlock large ((size_t) 10 << 20, true);
        ASSERT_TRUE (list.replaceWithData (large.getData(), large.getSize()));
        ASSERT_TRUE (midi.replaceWithText ("old midi"));
        juce::MemoryBlock fill ((size_t) (freeBytes (stick.folder) - (1 << 20)), true);
        ASSERT_TRUE (filler.replaceWithData (fill.getData(), fill.getSize()));
    }
    ASSERT_LT (freeBytes (stick.folder), (juce::int64) 2 << 20);

    const juce::String small = juce::String::repeatedString ("event\n", 170);
    {
        KvRegularFile::Staged newMidi (midi), newList (list);
        newMidi << "new midi";
        newList << small;
        ASSERT_TRUE (newMidi.finish().wasOk());
        ASSERT_TRUE (newList.finish().wasOk());
        const auto committed = KvRegularFile::commitTogether ({ &newMidi, &newList });
        ASSERT_TRUE (committed.wasOk()) << committed.getErrorMessage();
    }

    EXPECT_EQ (contentsOf (stick.folder), "filler.bin=<" + juce::String (filler.getSize()) + " bytes>, song.mid=new midi, song.txt=" + small);

    // Alone too, and once more as large: the room the old one took is free again.
    ASSERT_TRUE (KvRegularFile::replaceWithText (list, "replaced alone").wasOk());
    EXPECT_EQ (list.loadFileAsString(), "replaced alone");
    EXPECT_GT (freeBytes (stick.folder), (juce::int64) 10 << 20);
    EXPECT_EQ (KvRegularFile::findLeftovers (list), juce::StringArray());
}

TEST (RegularFileExfat, AnExistingFileIsReplacedThoughModesCannotBeSetThere)
{
    // exFAT keeps no modes: every file has the one the mount gives. A new file already has it,
    // so a replace that is refused a change of mode, or told it is not implemented, still stands.
    ExfatStick stick (16);
    if (! stick.mounted)
        GTEST_SKIP() << stick.why;

    const auto song = stick.folder.getChildFile ("song.mid");
    ASSERT_TRUE (song.replaceWithText ("old"));
    struct stat before {};
    ASSERT_EQ (::stat (song.getFullPathName().toRawUTF8(), &before), 0);

    for (const bool named : { false, true })
    {
        std::optional<KvRegularFile::PlainFileSystemForTesting> plain;
        if (named)
            plain.emplace();

        const auto alone = KvRegularFile::replaceWithText (song, "alone");
        EXPECT_TRUE (alone.wasOk()) << alone.getErrorMessage();
        EXPECT_EQ (song.loadFileAsString(), "alone");

        KvRegularFile::Staged staged (song);
        staged << "staged";
        ASSERT_TRUE (staged.finish().wasOk()) << staged.getStatus().getErrorMessage();
        const auto committed = KvRegularFile::commitTogether ({ &staged });
        EXPECT_TRUE (committed.wasOk()) << committed.getErrorMessage();
        EXPECT_EQ (staged.getNote(), juce::String());
        EXPECT_EQ (song.loadFileAsString(), "staged");

        struct stat after {};
        ASSERT_EQ (::stat (song.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_EQ (KvRegularFile::findLeftovers (song), juce::StringArray());
    }
}
