#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The set-all value box: JUCE's label drawing in its own font, with an outline that thickens under the mouse. */
class KvZENTRA_CLAF_NumbBox2 : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_NumbBox2() = default;
    ~KvZENTRA_CLAF_NumbBox2() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override   { return label.getFont(); }

    /** drawLabel with the mouse position given rather than asked of the label. */
    void drawValueBox (juce::Graphics&, juce::Label&, bool mouseOverLabel);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_NumbBox2)
};
