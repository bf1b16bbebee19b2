#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The value label of a step number box: JUCE's V2 label drawing in a fixed "Robot Medium"
    font, with a thick outline while the label itself is under the mouse. Every colour comes
    from the label. */
class KVZENTRA_LookAndFeel_NumbBox : public KvZENTRA_CLAF_Common
{
public:
    KVZENTRA_LookAndFeel_NumbBox() = default;
    ~KVZENTRA_LookAndFeel_NumbBox() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVZENTRA_LookAndFeel_NumbBox)
};
