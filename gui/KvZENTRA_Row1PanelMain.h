#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvZENTRA_GuiElement_Row1Unit.h"
#include "KvZENTRA_Row1_RndRstPanel.h"
#include "KvZENTRA_RowControlPanel.h"
#include "KvZENTRA_SetAllKnobsButtons.h"
#include "KvZENTRA_SetAllVeloGateProbPanel.h"

#include <atomic>

/**
    The panel of row 1, titled "SEQ1": a left column with the set-all arrows, the row control
    bar, the row randomise and clear strip, the set-all tool and the "ReTrig" button, and right
    of a divider the step grid. It builds its children, hands each what it needs, lays them out
    as fractions of its own size and paints the background, the dividers and the title.
*/
class KvZENTRA_Row1PanelMain : public KvZENTRA_GuiCommon
{
public:
    KvZENTRA_Row1PanelMain (juce::AudioProcessorValueTreeState& valueTreeState,
                            juce::Slider::Listener* sliderListener,
                            juce::Button::Listener* buttonListener,
                            const std::atomic<int>* knobRangeSetting,
                            const std::atomic<int>* baseMidiNote,
                            const std::atomic<int>* currentSteps,
                            juce::Value guiWidth,
                            juce::Value rootNoteValue,
                            juce::Value scaleValue);
    ~KvZENTRA_Row1PanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;

private:
    std::unique_ptr<KvZENTRA_GuiElement_Row1Unit> row1Unit;
    std::unique_ptr<KvZENTRA_RowControlPanel> rowControlPanel;
    std::unique_ptr<KvZENTRA_Row1_RndRstPanel> row1RndRstPanel;
    std::unique_ptr<KvZENTRA_SetAllKnobsButtons> setAllKnobsButtons;
    std::unique_ptr<KvZENTRA_SetAllVeloGateProbPanel> setAllVeloGateProbPanel;
    std::unique_ptr<juce::TextButton> reTrigButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_Row1PanelMain)
};
