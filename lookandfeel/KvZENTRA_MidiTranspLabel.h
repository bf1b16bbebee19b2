#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A boxed caption on a light field, text centred. */
class KvZENTRA_MidiTranspLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_MidiTranspLabel() = default;
    ~KvZENTRA_MidiTranspLabel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_MidiTranspLabel)
};
