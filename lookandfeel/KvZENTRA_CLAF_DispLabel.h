#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The row title of the row control bar, in a fixed dark grey. */
class KvZENTRA_CLAF_DispLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_DispLabel() = default;
    ~KvZENTRA_CLAF_DispLabel() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override   { return label.getFont(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_DispLabel)
};
