#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A panel title: text in the label's own justification above a faint underline. */
class KvZENTRA_PanelLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_PanelLabel() = default;
    ~KvZENTRA_PanelLabel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_PanelLabel)
};
