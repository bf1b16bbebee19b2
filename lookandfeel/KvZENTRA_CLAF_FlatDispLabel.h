#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A light display caption; owned by every panel, carried by no control of this edition. */
class KvZENTRA_CLAF_FlatDispLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_FlatDispLabel() = default;
    ~KvZENTRA_CLAF_FlatDispLabel() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override   { return label.getFont(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_FlatDispLabel)
};
