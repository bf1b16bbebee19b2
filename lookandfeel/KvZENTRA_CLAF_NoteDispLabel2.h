#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The note name under a step knob: the label holds a MIDI note number and shows it as a name and octave (60 is C5) in a framed dark box. */
class KvZENTRA_CLAF_NoteDispLabel2 : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_NoteDispLabel2();
    ~KvZENTRA_CLAF_NoteDispLabel2() override = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override   { return label.getFont(); }

    /** The shown text for a label text holding a note number: name, then octave. */
    juce::String getNoteText (const juce::String& labelText) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_NoteDispLabel2)
};
