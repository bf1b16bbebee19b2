#include "KvPluginStateHandler.h"

KvPluginStateHandler::KvPluginStateHandler()
    : presetNameValue (juce::var ("Preset")),
      presetFolderValue (juce::var (juce::String()))
{
    // Entry i maps back through the transpose range 0..24 to exactly i.
    constexpr float step = 0.041666668f;
    for (int i = 0; i < numTransposeSteps; ++i)
        transposeValueTable[(size_t) i] = i < 12 ? (float) i * step
                                        : (i == 12 ? 0.5f : 0.5f + (float) (i - 12) * step);
}

void KvPluginStateHandler::loadSettings() {}
void KvPluginStateHandler::saveWindowSize() {}
void KvPluginStateHandler::saveMidiSettings() {}
