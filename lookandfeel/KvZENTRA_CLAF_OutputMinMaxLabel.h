#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A caption that shows "RND" for the text "rnd" and "Output" for anything else,
    with a short rule under it. The label's own text and colours are never shown. */
class KvZENTRA_CLAF_OutputMinMaxLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_OutputMinMaxLabel() = default;
    ~KvZENTRA_CLAF_OutputMinMaxLabel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_OutputMinMaxLabel)
};
