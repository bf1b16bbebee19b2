#include "KvZENTRA_ControlSetup.h"

namespace
{
    constexpr float knobArcStart = 1.3f * juce::MathConstants<float>::pi;
    constexpr float knobArcEnd = 2.7f * juce::MathConstants<float>::pi;
    constexpr float blackNoteLengthProportion = 0.65f;

    // Fully transparent: the parts of JUCE's keyboard that a display does not show.
    constexpr juce::uint32 hidden = 0x00dddddd;
}

void KvControlSetup::setUpFlatKnob (juce::Slider& knob, juce::LookAndFeel& look)
{
    knob.setLookAndFeel (&look);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Stopping at the ends: otherwise JUCE wraps a drag or a wheel move past one end round to the other.
    knob.setRotaryParameters (knobArcStart, knobArcEnd, true);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void KvControlSetup::setUpDisplayKeyboard (juce::MidiKeyboardComponent& keyboard, int lowestNote, int highestNote)
{
    keyboard.setScrollButtonsVisible (false);
    keyboard.setAvailableRange (lowestNote, highestNote);
    keyboard.setBlackNoteLengthProportion (blackNoteLengthProportion);
    keyboard.setInterceptsMouseClicks (false, false);
    // It shows notes and plays none: typed keys must not light it either.
    keyboard.setWantsKeyboardFocus (false);

    applyColours (keyboard, { { juce::MidiKeyboardComponent::whiteNoteColourId, 0xffd1d1d1 },
                              { juce::MidiKeyboardComponent::blackNoteColourId, 0xff121212 },
                              { juce::MidiKeyboardComponent::keySeparatorLineColourId, 0xff121212 },
                              { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, hidden },
                              { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xffcc6699 },
                              { juce::MidiKeyboardComponent::textLabelColourId, hidden },
                              { juce::KeyboardComponentBase::upDownButtonBackgroundColourId, hidden },
                              { juce::KeyboardComponentBase::upDownButtonArrowColourId, hidden },
                              { juce::MidiKeyboardComponent::shadowColourId, hidden } });
}

void KvControlSetup::clearNotes (juce::MidiKeyboardState& state)
{
    state.allNotesOff (displayChannel);
}

void KvControlSetup::lightNote (juce::MidiKeyboardState& state, int note)
{
    state.noteOn (displayChannel, note, 1.0f);
}
