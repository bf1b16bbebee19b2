#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** Captions over the controls of the row settings unit: dark text centred in the whole
    label, whatever the label's own font, colours, border or justification. */
class KvZENTRA_ParamNameLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_ParamNameLabel() = default;
    ~KvZENTRA_ParamNameLabel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_ParamNameLabel)
};
