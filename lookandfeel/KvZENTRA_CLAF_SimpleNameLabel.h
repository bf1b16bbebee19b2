#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A framed caption: a grey outline and dark centred text, no background. */
class KvZENTRA_CLAF_SimpleNameLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_SimpleNameLabel() = default;
    ~KvZENTRA_CLAF_SimpleNameLabel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_SimpleNameLabel)
};
