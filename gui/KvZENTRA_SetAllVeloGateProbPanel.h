#pragma once

#include "GuiElement_SetAllNumbBox.h"
#include "KvZENTRA_GuiCommon.h"
#include "KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton.h"

/**
    The set-all tool of the row panel: the target selector on the left and the value box on
    the right. Both report to the editor, which does the writing; the holder only places them.
*/
class KvZENTRA_SetAllVeloGateProbPanel : public KvZENTRA_GuiCommon
{
public:
    explicit KvZENTRA_SetAllVeloGateProbPanel (juce::Slider::Listener* sliderListener);
    ~KvZENTRA_SetAllVeloGateProbPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton> targetSelector;
    std::unique_ptr<GuiElement_SetAllNumbBox> valueBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_SetAllVeloGateProbPanel)
};
