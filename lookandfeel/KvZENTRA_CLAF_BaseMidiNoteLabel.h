#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The caption of the base-note menu, in a fixed dark grey. */
class KvZENTRA_CLAF_BaseMidiNoteLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_BaseMidiNoteLabel() = default;
    ~KvZENTRA_CLAF_BaseMidiNoteLabel() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override   { return label.getFont(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_BaseMidiNoteLabel)
};
