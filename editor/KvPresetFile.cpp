#include "KvPresetFile.h"
#include "files/KvXmlFile.h"
#include "core/KvzentraAudioProcessor.h"
#include <sys/stat.h>

bool KvPresetFile::hasPresetExtension (const juce::File& file)
{
    return hasPresetExtension (file.getFileName());
}

bool KvPresetFile::hasPresetExtension (const juce::String& fileName)
{
    // The extension has no other dot: ending in it is the same as it being the last one.
    return fileName.endsWithIgnoreCase (extension);
}

juce::File KvPresetFile::withPresetExtension (const juce::File& file)
{
    return hasPresetExtension (file) ? file : juce::File (file.getFullPathName() + extension);
}

bool KvPresetFile::isRegularFile (const juce::File& file)
{
    struct stat info;
    return file != juce::File()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

juce::File KvPresetFile::fileAtStoredPath (const juce::String& path)
{
    // JUCE's constructor would expand a leading "~" from HOME and fold "a/.." as text, where the
    // kernel takes "~" as a plain name and walks "a", which may be a link.
    if (! path.startsWithChar ('/'))
        return {};

    auto trimmed = path;
    while (trimmed.length() > 1 && trimmed.endsWithChar ('/'))
        trimmed = trimmed.dropLastCharacters (1);

    return juce::File::createFileWithoutCheckingPath (trimmed);
}

juce::File KvPresetFile::existingPresetAt (const juce::String& path)
{
    const auto file = fileAtStoredPath (path);
    return file != juce::File() && hasPresetExtension (file) && isRegularFile (file) ? file : juce::File();
}

juce::File KvPresetFile::folderAt (const juce::String& path)
{
    return fileAtStoredPath (path);
}

juce::File KvPresetFile::nearestExistingFolder (const juce::File& folder)
{
    for (auto f = folder; f != juce::File(); f = f.getParentDirectory())
    {
        if (f.isDirectory())
            return f;

        if (f.isRoot())
            break;
    }

    return KvPluginStateHandler::getHomeFolder();
}

std::unique_ptr<juce::XmlElement> KvPresetFile::read (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    auto element = KvXmlFile::parseFile (file);
    if (! KvzentraAudioProcessor::isStateElement (element.get()))
        return {};

    return element;
}

juce::Result KvPresetFile::write (const juce::XmlElement& element, const juce::File& file)
{
    return KvXmlFile::writeDocument (element, file);
}
