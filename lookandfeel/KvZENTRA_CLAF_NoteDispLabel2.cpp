/*
 * Shows a label holding a MIDI note number as a pitch name plus octave, in a black box with a
 * lighter inner face. The constructor fills noteNames with the twelve pitch class names, which
 * getNoteText indexes; drawLabel shows only that converted text, never the label's raw text.
 */
#include "KvZENTRA_CLAF_NoteDispLabel2.h"

namespace
{
    const char* const pitchClassNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    constexpr int notesPerOctave = 12;

    constexpr float insetOfWidth = 0.06f, insetOfHeight = 0.11f;
    constexpr int minimumInset = 1;
    constexpr float faceBrightening = 0.35f;
    constexpr float fontOfHeight = 0.75f;
}

KvZENTRA_CLAF_NoteDispLabel2::KvZENTRA_CLAF_NoteDispLabel2()
{
    noteNames = juce::StringArray (pitchClassNames, notesPerOctave);
}

juce::String KvZENTRA_CLAF_NoteDispLabel2::getNoteText (const juce::String& labelText) const
{
    const auto n = labelText.getIntValue();
    // The octave is n / 12 with no offset, so 60 gives C5, 61 gives C#5 and 0 gives C0; text with
    // no number parses as 0.
    const auto octave = n / notesPerOctave;
    // For example, -1 gives octave 0 and remainder -1, so it is shown as C0.
    const auto pitchClass = n - notesPerOctave * octave;

    // Below zero the division leaves a negative remainder; such notes read as C.
    return noteNames[juce::jmax (0, pitchClass)] + juce::String (octave);
}

void KvZENTRA_CLAF_NoteDispLabel2::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto w = label.getWidth(), h = label.getHeight();

    g.fillAll (juce::Colours::black);

    // The inset is the largest of 6% of the width, 11% of the height and 1 pixel: a 50 x 20 label
    // gives max(3, 2, 1) = 3.
    const auto i = juce::jmax ((int) (insetOfWidth * (float) w), (int) (insetOfHeight * (float) h), minimumInset);
    g.setColour (juce::Colours::black.brighter (faceBrightening));
    g.fillRect (i, i, juce::jmax (w - 2 * i, 0), juce::jmax (h - 2 * i, 0));

    g.setColour (label.findColour (juce::Label::textColourId));
    // The font is 75% of the label height, truncated: 20 gives 15.
    g.setFont (makeFont ("Nevis", (float) (int) (fontOfHeight * (float) h)));
    // The text is centred on one line inside the label's border.
    g.drawFittedText (getNoteText (label.getText()), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                      juce::Justification::centred, 1, 0.5f);
}
