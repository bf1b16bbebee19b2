#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The preset name of the top bar, in the label's text colour, with no background; characters that
    "Robot Bold" lacks are drawn by a system font that has them. */
class KvCLAF_PresetNameLabel : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_PresetNameLabel() = default;
    ~KvCLAF_PresetNameLabel() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override   { return label.getFont(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_PresetNameLabel)
};
