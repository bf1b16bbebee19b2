#include "KvPresetFile.h"
#include "core/KvXmlFile.h"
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

juce::File KvPresetFile::existingPresetAt (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    return hasPresetExtension (file) && isRegularFile (file) ? file : juce::File();
}

juce::File KvPresetFile::folderAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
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
