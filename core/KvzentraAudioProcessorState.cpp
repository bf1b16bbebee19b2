#include "KvzentraAudioProcessor.h"

// The host state block and the state element.

void KvzentraAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KvzentraAudioProcessor::setStateInformation (const void*, int) {}
void KvzentraAudioProcessor::writeStateToXml (juce::XmlElement*) {}
juce::XmlElement KvzentraAudioProcessor::createStateXml() { return juce::XmlElement ("KVZENTRAFREE"); }
void KvzentraAudioProcessor::loadStateFromXml (const juce::XmlElement*) {}
