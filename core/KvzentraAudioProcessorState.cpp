#include "KvzentraAudioProcessor.h"

// The host state block and the state element.

void KvzentraAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KvzentraAudioProcessor::setStateInformation (const void*, int) {}
