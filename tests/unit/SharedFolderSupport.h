#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kvz::test
{
    /** Every entry of the folder, hidden ones too, with its content: "a=content, b/, ...". A
        file larger than a test plants is shown by its size: a whole day's event list is 2 GB. */
    inline juce::String contentsOf (const juce::File& folder)
    {
        constexpr juce::int64 largestShown = 4096;
        auto shown = [] (const juce::File& f)
        {
            if (f.isDirectory())
                return juce::String ("/");
            const auto size = f.getSize();
            return size > largestShown ? "=<" + juce::String (size) + " bytes>" : "=" + f.loadFileAsString();
        };

        juce::StringArray entries;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            entries.add (f.getFileName() + shown (f));
        entries.sort (false);
        return entries.joinIntoString (", ");
    }

    /** A /tmp-like folder (mode 1777: anyone may add files, only a file's owner may remove or
        replace it) holding a writable file of another user. Made by root only; it lies outside
        the test's own folder, which only root may enter. Removed with everything in it. */
    struct StickyFolder
    {
        static constexpr uid_t owner = 65533, otherUser = 65534;

        StickyFolder()
        {
            auto pattern = (juce::SystemStats::getEnvironmentVariable ("TMPDIR", "/tmp") + "/kvz-sticky-XXXXXX").toStdString();
            if (::mkdtemp (pattern.data()) == nullptr)
                return;

            root = juce::File (pattern);
            shared = root.getChildFile ("shared");
            made = shared.createDirectory()
                && ::chmod (root.getFullPathName().toRawUTF8(), 0755) == 0
                && ::chmod (shared.getFullPathName().toRawUTF8(), 01777) == 0;
        }

        ~StickyFolder()
        {
            if (root != juce::File())
                root.deleteRecursively();
        }

        /** A file in the shared folder that owner owns and anyone may write (mode 0666). */
        juce::File addOwnersFile (const juce::String& name, const juce::String& text) const
        {
            const auto file = shared.getChildFile (name);
            const auto path = file.getFullPathName().toRawUTF8();
            if (! file.replaceWithText (text) || ::chmod (path, 0666) != 0 || ::chown (path, owner, owner) != 0)
                return {};
            return file;
        }

        juce::File root, shared;
        bool made = false;

        JUCE_DECLARE_NON_COPYABLE (StickyFolder)
    };
}
