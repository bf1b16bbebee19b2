#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** Undo and redo: a curved arrow over the button's word, mirrored for undo, with no background. */
class KvCLAF_UndoRedoButton : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_UndoRedoButton() = default;
    ~KvCLAF_UndoRedoButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    /** The arrow, clockwise for redo; mirrored left to right for undo. */
    static juce::Path createIcon (bool mirrored);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_UndoRedoButton)
};
