/*
 * Builds a throwaway exFAT file system for tests. A sparse image file is formatted, attached to a
 * free loop device, and mounted in a folder beside it, trying the kernel driver first and
 * exfat-fuse second. Each external step runs through runToEnd, and the first failure leaves its
 * reason in why with mounted still false. The destructor undoes the steps in reverse order.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <unistd.h>

namespace kvz::test
{
    /** Runs a program to its end; its output when it succeeded, else nothing and why in failure. */
    inline bool runToEnd (const juce::StringArray& arguments, juce::String& output)
    {
        juce::ChildProcess process;
        if (! process.start (arguments))
        {
            output = arguments[0] + " cannot be started";
            return false;
        }

        /* The output is read to its end before the wait, so the 60-second limit only covers the
           program's exit. */
        output = process.readAllProcessOutput().trim();
        if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        {
            output = arguments.joinIntoString (" ") + " failed: " + output;
            return false;
        }

        return true;
    }

    /** A small exFAT file system in an image on a loop device, mounted (by the kernel, or else
        through FUSE) in the test's folder until this goes; why it could not be, when not. */
    class ExfatStick
    {
    public:
        explicit ExfatStick (int megabytes)
        {
            /* The stick goes beside the test's XDG data folder, under a child name not yet taken,
               so runs do not collide. */
            const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
            root = base.getNonexistentChildFile ("exfat-stick", {}, false);
            image = root.getChildFile ("stick.img");
            folder = root.getChildFile ("mounted");

            /* Without root nothing is created, so the destructor finds no mount and no loop
               device. */
            if (::geteuid() != 0)
            {
                why = "needs root to mount a file system";
                return;
            }

            juce::String output;
            /* The image is sized with megabytes << 20 bytes, so 64 gives 67108864. */
            if (! root.createDirectory() || ! folder.createDirectory())
                why = "cannot make " + root.getFullPathName();
            else if (! image.create() || ::truncate (image.getFullPathName().toRawUTF8(), (off_t) megabytes << 20) != 0)
                why = "cannot make the image";
            else if (! runToEnd ({ "mkfs.exfat", image.getFullPathName() }, output))
                why = output + " (exfatprogs)";
            else if (! runToEnd ({ "losetup", "--find", "--show", image.getFullPathName() }, output))
                why = "no loop device: " + output;
            else
            {
                /* The trimmed line that losetup --show prints is the attached device's path. */
                loopDevice = output;
                if (runToEnd ({ "mount", "-t", "exfat", loopDevice, folder.getFullPathName() }, output)
                     || runToEnd ({ "mount.exfat-fuse", loopDevice, folder.getFullPathName() }, output))
                    mounted = true;
                else
                    why = "cannot mount exFAT (neither the kernel's nor exfat-fuse): " + output;
            }
        }

        ~ExfatStick()
        {
            juce::String output;
            /* If the mount is still busy, a lazy unmount detaches it so the loop device can be
               released. */
            if (mounted && ! runToEnd ({ "umount", folder.getFullPathName() }, output))
                runToEnd ({ "umount", "-l", folder.getFullPathName() }, output);
            if (loopDevice.isNotEmpty())
                runToEnd ({ "losetup", "-d", loopDevice }, output);
            /* If the folder still shows files after unmounting, root is kept, so the recursive
               delete never reaches into a mounted file system. */
            if (! mounted || ! folder.isDirectory() || folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                root.deleteRecursively();
        }

        juce::File root, image, folder;
        juce::String loopDevice, why;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (ExfatStick)
    };
}
