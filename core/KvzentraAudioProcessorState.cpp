#include "KvzentraAudioProcessor.h"
#include "KvStateCodec.h"
#include "KvNumberText.h"
#include "KvXmlFile.h"
#include <unordered_map>

// The state element "KVZENTRAFREE": host state block, presets, and the migration of older versions.

namespace
{
    const char* const stateTag = "KVZENTRAFREE";
    const char* const versionAttribute = "pluginVersion";
    const char* const presetNameAttribute = "presetName";
    const char* const presetPathAttribute = "curPresetPath";
    const char* const defaultPresetName = "Preset";

    // What a state may carry in from outside: every state the plug-in writes must stay within
    // what its readers take (KvXmlFile::maxTextBytes). A file name has at most 255 bytes.
    constexpr int maxPresetNameCharacters = 1024;

    // Versions before these stored step octaves on a coarser scale, and the speed as one of four choices.
    constexpr double firstVersionWithOctaveRange = 1.1;
    constexpr double firstVersionWithSpeedRange = 1.19;

    constexpr double oldOctaveDownBelow = 0.34;
    constexpr double oldOctaveCentreBelow = 0.6000000238418579;   // 0.6f as a double
    constexpr double octaveDown = 0.25, octaveCentre = 0.5, octaveUp = 0.75;

    constexpr int numOldSpeeds = 4;
    constexpr double oldSpeedStep = 0.2;

    bool isStepOctave (int index) noexcept
    {
        return index >= ParamLayout::firstStepIndex
            && index < ParamLayout::stepIndex (ParamLayout::numSteps + 1, 0)
            && (index - ParamLayout::firstStepIndex) % numStepKinds == StepKind::oct;
    }

    double migrateOctave (double x) noexcept
    {
        return x < oldOctaveDownBelow ? octaveDown : (x < oldOctaveCentreBelow ? octaveCentre : octaveUp);
    }

    int oldSpeedIndex (double x) noexcept
    {
        for (int k = 0; k < numOldSpeeds - 1; ++k)
            if (x < oldSpeedStep * (k + 1))
                return k;

        return numOldSpeeds - 1;
    }

    /** The values an element stores, read by parameter ID: the first attribute of a name counts,
        a missing one reads 0, text that is no number reads 0, and anything that is not a finite
        number inside 0..1 is brought into it before it reaches a parameter. */
    class StoredValues
    {
    public:
        explicit StoredValues (const juce::XmlElement& e) : element (e)
        {
            // JUCE reaches an attribute by position only by walking its list: index an element of
            // sane size once, and look names up one by one in anything larger.
            const auto numAttributes = element.getNumAttributes();
            if (numAttributes > maxIndexedAttributes)
                return;

            indexed = true;
            for (int i = numAttributes; --i >= 0;)   // backwards, so that the first of a name wins
                byName[element.getAttributeName (i)] = KvNumberText::readDouble (element.getAttributeValue (i));
        }

        double read (const juce::String& name) const
        {
            double x = 0.0;

            if (! indexed)
                x = KvNumberText::readDouble (element.getStringAttribute (name));
            else if (auto found = byName.find (name); found != byName.end())
                x = found->second;

            return std::isnan (x) ? 0.0 : juce::jlimit (0.0, 1.0, x);
        }

    private:
        static constexpr int maxIndexedAttributes = 512;

        const juce::XmlElement& element;
        std::unordered_map<juce::String, double> byName;
        bool indexed = false;
    };

    /** True when applying the stored values would leave every parameter as it is. */
    bool holdsCurrentValues (const juce::AudioProcessor& processor, const juce::StringArray& parameterIDs,
                             const StoredValues& stored)
    {
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < ParamLayout::numParameters && i < parameterIDs.size() && i < parameters.size(); ++i)
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
            if (p == nullptr || p->paramID != parameterIDs[i])
                return false;

            const auto x = (float) stored.read (parameterIDs[i]);
            if (p->convertTo0to1 (p->convertFrom0to1 (x)) != p->getValue())
                return false;
        }

        return true;
    }
}

//==============================================================================
void KvzentraAudioProcessor::writeStateToXml (juce::XmlElement* element)
{
    writeStateToXml (element, getPresetName(), curPresetPath);
}

void KvzentraAudioProcessor::writeStateToXml (juce::XmlElement* element, const juce::String& presetName,
                                              const juce::String& presetPath)
{
    if (element == nullptr)
        return;

    element->setAttribute (versionAttribute, KvStateCodec::formatNumber (KvNumberText::readDouble (pluginVersion)));
    element->setAttribute (presetNameAttribute, presetName);
    element->setAttribute (presetPathAttribute, presetPath);

    for (const auto& id : parameterIDs)
        if (auto* parameter = valueTreeState->getParameter (id))
            element->setAttribute (id, KvStateCodec::formatNumber ((double) parameter->getValue()));
}

juce::XmlElement KvzentraAudioProcessor::createStateXml()
{
    return createStateXml (getPresetName(), curPresetPath);
}

juce::XmlElement KvzentraAudioProcessor::createStateXml (const juce::String& presetName, const juce::String& presetPath)
{
    juce::XmlElement element (stateTag);
    writeStateToXml (&element, presetName, presetPath);
    return element;
}

bool KvzentraAudioProcessor::isStateElement (const juce::XmlElement* element)
{
    return element != nullptr && element->getTagName().equalsIgnoreCase (stateTag);
}

void KvzentraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    KvStateCodec::writeBlock (createStateXml(), destData);
}

void KvzentraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto element = KvStateCodec::readBlock (data, sizeInBytes))
    {
        loadStateFromXml (element.get());

        // JUCE's LV2 client tells the host a parameter's value only when the host is notified of
        // it, which the restore does not do; without this the host would show, and later send
        // back, the values from before the restore.
        if (wrapperType == wrapperType_LV2)
            for (auto* parameter : getParameters())
                parameter->sendValueChangedMessageToListeners (parameter->getValue());

        // Opening a project or a session is no edit: an Undo must not take the restore back.
        if (isStateElement (element.get()))
            undoSteps->restartHistory();
    }
}

void KvzentraAudioProcessor::loadStateFromXml (const juce::XmlElement* element, bool tellHost)
{
    if (! isStateElement (element))
        return;

    // Shown and written again: nothing in it that XML cannot hold.
    setPresetName (KvXmlFile::withXmlCharacters (element->getStringAttribute (presetNameAttribute, defaultPresetName)
                                                     .substring (0, maxPresetNameCharacters)));

    // Comes from a project or preset that may have been made elsewhere: a name to show and to
    // offer for "Save", never a path to act on without checking it first. One too long to open
    // names no file, nor does one not beginning with "/" ("~" is a plain name to the kernel).
    const auto path = element->getStringAttribute (presetPathAttribute);
    curPresetPath = path.startsWithChar ('/') && path.getNumBytesAsUTF8() <= maxStoredPathBytes ? path : juce::String();

    auto version = element->hasAttribute (versionAttribute)
                       ? KvNumberText::readDouble (element->getStringAttribute (versionAttribute))
                       : 0.0;
    if (std::isnan (version))
        version = 0.0;

    const bool migrateOctaves = version < firstVersionWithOctaveRange;
    const bool migrateSpeed = version < firstVersionWithSpeedRange;

    auto* ids = parameterIDs.begin();
    const StoredValues stored (*element);
    const auto write = tellHost ? &KvParamBase::setParameterValueNotifyingHost : &KvParamBase::setParameterValue;

    // Hosts may hand a new instance its own state back before they restore the project (JUCE's
    // LV2 host does so when it rebuilds the plug-in for another sample rate). Such an element
    // changes nothing and must not use up the one restore that may set a locked output channel.
    if (! migrateOctaves && ! migrateSpeed && holdsCurrentValues (*this, parameterIDs, stored))
        return;

    for (int i = 0; i < ParamLayout::numParameters && i < parameterIDs.size(); ++i)
    {
        // The lock decides with the value it had before this element: it comes after the channel.
        if (i == ParamLayout::midiChannel && midiChannelLocked && ! applyChannelSettingsOnLoad)
            continue;

        if (i == ParamLayout::midiChannelLock && ! applyChannelSettingsOnLoad)
            continue;

        auto x = stored.read (ids[i]);

        if (migrateOctaves && isStepOctave (i))
            x = migrateOctave (x);

        if (migrateSpeed && i == ParamLayout::seqSpeed)
        {
            const auto speedIndex = oldSpeedIndex (x);
            const auto& range = parameterTable->paramRanges.getReference (i);
            write (valueTreeState.get(), ids, i, range.convertTo0to1 ((float) speedIndex));
            engine->rowClocks.getUnchecked (0)->setSpeed (speedIndex);
            continue;
        }

        write (valueTreeState.get(), ids, i, (float) x);
    }

    applyChannelSettingsOnLoad = false;
}

bool KvzentraAudioProcessor::loadPreset (const juce::XmlElement& element, const juce::File& file)
{
    if (! isStateElement (&element))
        return false;

    applyChannelSettingsOnLoad = false;
    loadStateFromXml (&element, true);

    // Where the file was found, not where it says it was saved.
    curPresetPath = KvXmlFile::withReadableCharacters (file.getFullPathName());
    return true;
}
