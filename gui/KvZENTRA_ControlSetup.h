#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include "lookandfeel/KvColourSettings.h"

/**
    Set-ups shared by the controls of the settings and MIDI tabs.
*/
namespace KvControlSetup
{
    using ColourSetting = KvColourSetting;

    /** Sets the colours on a look or a component, in the order given. */
    template <typename Target>
    void applyColours (Target& target, std::initializer_list<ColourSetting> colours)
    {
        applyColourSettings (target, colours);
    }

    /** The flat setting knobs: dragged up-down or sideways over an arc from 1.3 pi to 2.7 pi,
        stopping at the ends, no text box; the look writes the value. */
    void setUpFlatKnob (juce::Slider& knob, juce::LookAndFeel& look);

    /** A keyboard that only shows notes: no scroll buttons, no clicks, no key names, no hover
        mark, no shadow; lit keys in 0xffcc6699. */
    void setUpDisplayKeyboard (juce::MidiKeyboardComponent& keyboard, int lowestNote, int highestNote);

    /** Switches every note of the display channel off (under the state's lock). */
    void clearNotes (juce::MidiKeyboardState& state);

    /** Lights one key on the display channel. */
    void lightNote (juce::MidiKeyboardState& state, int note);

    constexpr int displayChannel = 1;
}
