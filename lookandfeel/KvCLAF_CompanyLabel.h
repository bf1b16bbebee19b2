#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The maker's name in the title bar; it shows "KV-Plugins" whatever the label holds. */
class KvCLAF_CompanyLabel : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_CompanyLabel() = default;
    ~KvCLAF_CompanyLabel() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override   { return label.getFont(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_CompanyLabel)
};
