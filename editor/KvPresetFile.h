#pragma once

#include <juce_core/juce_core.h>

/** The rules for preset files on disk: their extension, which files count as presets, and
    reading and writing them without trusting or damaging what is there. */
class KvPresetFile
{
public:
    static constexpr const char* extension = ".kvpreset";

    /** True when the name ends in ".kvpreset", whatever the letter case (what "Save as..." keeps). */
    static bool hasPresetExtension (const juce::File& file);
    static bool hasPresetExtension (const juce::String& fileName);

    /** The file itself when it has the extension, else the full path with ".kvpreset" appended:
        Bass -> Bass.kvpreset, Bass.txt -> Bass.txt.kvpreset, Bass.KVPRESET stays. */
    static juce::File withPresetExtension (const juce::File& file);

    /** A regular file (links followed): never a folder, a device or a pipe, whose reading could block. */
    static bool isRegularFile (const juce::File& file);

    /** A path kept in a settings file or a state, as the kernel reads it: used only when it
        begins with "/" ("~" is a plain name, nothing is expanded or folded), else juce::File()
        as if none were stored. A trailing "/" is dropped. */
    static juce::File fileAtStoredPath (const juce::String& path);

    /** The preset file a path names when it is a stored path (fileAtStoredPath) to an existing
        regular file with the preset extension; otherwise juce::File(). Paths arrive in host state
        from anywhere. */
    static juce::File existingPresetAt (const juce::String& path);

    /** The folder a setting names (fileAtStoredPath); juce::File() for an empty path or one
        not beginning with "/" (which JUCE would take from the host's working folder or HOME). */
    static juce::File folderAt (const juce::String& path);

    /** The folder itself when it exists, else the closest existing folder above it; the home
        folder when there is none (juce::File()). */
    static juce::File nearestExistingFolder (const juce::File& folder);

    /** The state element of a preset file, or null when the file is not a regular file, not a
        well-formed document of sane size or holds another root element. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    /** Writes the element as a preset document (declaration, UTF-8) into a temporary file beside
        the target and renames it over the target: the target is either left as it was or replaced
        whole, and a failed write leaves no file behind. A link is written through, a replaced
        file keeps its permissions. Creates no folders. A failure says why (the system's reason). */
    static juce::Result write (const juce::XmlElement& element, const juce::File& file);
};
