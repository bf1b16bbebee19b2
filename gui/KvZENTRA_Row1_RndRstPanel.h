#pragma once

#include "KvZENTRA_GuiCommon.h"

/**
    One column of the row randomise and clear strip: a one-letter caption over an "R" and a
    "C" button, whose clicks report to the editor by component ID (prefix + "rnd" / "rst").
*/
class KvZENTRA_RowControlPanel_RndRstButton : public KvZENTRA_GuiCommon
{
public:
    KvZENTRA_RowControlPanel_RndRstButton (const juce::String& caption, const juce::String& idPrefix,
                                           juce::Button::Listener* buttonListener);
    ~KvZENTRA_RowControlPanel_RndRstButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String columnCaption;
    juce::OwnedArray<juce::TextButton> columnButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_RowControlPanel_RndRstButton)
};

/**
    The row randomise and clear strip: seven columns, one per step value (note, octave,
    velocity, gate, probability, tie, mute), each acting on all 16 steps through the editor.
*/
class KvZENTRA_Row1_RndRstPanel : public KvZENTRA_GuiCommon
{
public:
    explicit KvZENTRA_Row1_RndRstPanel (juce::Button::Listener* buttonListener);
    ~KvZENTRA_Row1_RndRstPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numColumns = 7;

private:
    juce::OwnedArray<KvZENTRA_RowControlPanel_RndRstButton> rndRstColumns;
    juce::StringArray columnCaptions;
    juce::StringArray columnIdPrefixes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_Row1_RndRstPanel)
};
