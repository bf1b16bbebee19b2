/*
 * Builds the MIDI transpose strip. It holds an on/off button attached to "zentra_midi_miditransp",
 * a display keyboard of keys 0 to 24 and two captions. It also holds a centre-note menu of C0 to
 * C8, whose choices go only to the listener, and a slider never added to the panel, attached to
 * "zentra_row1_tp". Each change of that slider posts an async update that relights the keyboard
 * from the slider's whole value, and the constructor runs that update once directly. resized lays
 * the controls in one row above the centred keyboard.
 */
#include "MidiTranspPanel.h"
#include "core/KvWholeValue.h"
#include "KvLayoutFractions.h"
#include "KvZENTRA_ControlSetup.h"

namespace
{
    // sliderValueChanged acts only on a slider with this ID.
    const juce::String followerId ("ctrlknob");
    constexpr int semitonesPerOctave = 12;
}

MidiTranspPanel::MidiTranspPanel (juce::AudioProcessorValueTreeState& state, juce::ComboBox::Listener* comboBoxListener,
                                  int centreNote)
{
    transposeOnOffButton = std::make_unique<juce::TextButton> ("Midi Transp OnOff");
    transposeOnOffButton->setLookAndFeel (&stepOnOffButtonLaf);
    transposeOnOffButton->setClickingTogglesState (true);
    addAndMakeVisible (*transposeOnOffButton);
    // The destructor drops this attachment before its button.
    transposeOnOffAttachment = std::make_unique<KvButtonAttachment> (state, "zentra_midi_miditransp", *transposeOnOffButton);

    KvControlSetup::setUpDisplayKeyboard (keyboard, lowestKey, highestKey);
    addAndMakeVisible (keyboard);

    const std::pair<juce::Label*, const char*> captions[] = { { &titleLabel, "Midi Transposer" },
                                                              { &centreLabel, "Center = MidiKey >" } };
    for (const auto& [label, text] : captions)
    {
        addAndMakeVisible (*label);
        label->setText (text, juce::dontSendNotification);
        label->setLookAndFeel (&midiTranspLabelLaf);
        label->setEditable (false, false);
    }

    centreNoteMenu = std::make_unique<juce::ComboBox> ("Midi Transp Midi Note Assign Menu");
    centreNoteMenu->setComponentID ("miditransp_assignmenu");
    if (comboBoxListener != nullptr)
        centreNoteMenu->addListener (comboBoxListener);
    centreNoteMenu->setEditableText (false);
    centreNoteMenu->setJustificationType (juce::Justification::centredLeft);
    centreNoteMenu->setLookAndFeel (&flatComboBox2Laf);
    // Item k reads "C" followed by k - 1 and stands for note 12 k: item 1, "C0", is note 12.
    for (int id = 1; id <= numCentreNotes; ++id)
        centreNoteMenu->addItem ("C" + juce::String (id - 1), id);
    addAndMakeVisible (*centreNoteMenu);

    // Any other centre note leaves the menu empty and tells nobody.
    if (const auto id = itemIdForCentreNote (centreNote); id != 0)
        centreNoteMenu->setSelectedId (id, juce::sendNotificationAsync);

    // Never shown: it only follows the transposition.
    transposeSlider = std::make_unique<juce::Slider> ("TP Child");
    // The panel itself listens, so any change of the slider's value reaches sliderValueChanged.
    transposeSlider->addListener (this);
    transposeSlider->setComponentID (followerId);
    transposeAttachment = std::make_unique<KvSliderAttachment> (state, "zentra_row1_tp", *transposeSlider);

    // The attachment reports only a value that differs from the slider's initial 0, so a row
    // transposed a whole octave down (0) would otherwise open with no key lit.
    cancelPendingUpdate();
    // The pending update is cancelled first so it does not light the same key again later.
    handleAsyncUpdate();

    setOpaque (true);
}

MidiTranspPanel::~MidiTranspPanel()
{
    transposeOnOffAttachment.reset();
    transposeOnOffButton.reset();
    transposeAttachment.reset();
    transposeSlider.reset();
    centreNoteMenu.reset();
}

int MidiTranspPanel::itemIdForCentreNote (int centreNote) noexcept
{
    // 60 gives 5, 12 gives 1 and 108 gives 9. 61, 0, -12 and 120 give 0, the last because 10
    // passes numCentreNotes.
    const int id = centreNote / semitonesPerOctave;

    if (centreNote % semitonesPerOctave != 0 || id < 1 || id > numCentreNotes)
        return 0;

    return id;
}

void MidiTranspPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void MidiTranspPanel::resized()
{
    using namespace KvLayout;
    const int w = getWidth(), h = getHeight();

    // The four controls share one top and height. Each caption and the menu starts at least 2 px
    // past the previous edge and ends at r1, r2 or r3, with its left clamped so it never passes
    // its right.
    const int x0 = near (0.01f, w);
    const int y = juce::jmax (near (0.02f, h), 1);
    const int rowHeight = near (0.22f, h);
    const int buttonWidth = near (0.13f, w);
    const int r1 = near (0.48f, w), r2 = near (0.85f, w), r3 = near (0.99f, w);

    const auto span = [&] (juce::Component& c, int left, int right)
    {
        c.setBounds (left, y, size (right - left), size (rowHeight));
    };

    span (*transposeOnOffButton, x0, x0 + buttonWidth);
    span (titleLabel, juce::jmin (x0 + buttonWidth + juce::jmax (near (0.014f, w), 2), r1), r1);
    span (centreLabel, juce::jmin (r1 + juce::jmax (near (0.02f, w), 2), r2), r2);
    span (*centreNoteMenu, juce::jmin (r2 + juce::jmax (near (0.015f, w), 2), r3), r3);

    const int keyWidth = juce::jmax (near (0.063f, w), 1);
    keyboard.setKeyWidth ((float) keyWidth);

    // The width is fifteen white keys plus one pixel: a key width of 50 gives 751 px. When that
    // would pass r3, the keyboard shrinks to r3 - x0.
    int keyboardWidth = numWhiteKeys * keyWidth + 1;
    if (x0 + keyboardWidth > r3)
        keyboardWidth = r3 - juce::jmin (x0, r3);

    // Centres the keyboard between the two x0 margins.
    const int left = x0 + juce::jmax (w - 2 * x0, 0) / 2 - keyboardWidth / 2;
    const int bottom = near (0.95f, h);
    const int top = juce::jmin (near (0.32f, h), bottom);
    keyboard.setBounds (left, top, size (keyboardWidth), size (bottom - top));
}

void MidiTranspPanel::sliderValueChanged (juce::Slider* slider)
{
    // Null and other sliders are ignored; cancelling before triggering keeps one update pending
    // however many values arrive.
    if (slider == nullptr || slider->getComponentID() != followerId)
        return;

    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void MidiTranspPanel::handleAsyncUpdate()
{
    const int key = KvWholeValue::of (transposeSlider->getValue());

    // A negative value leaves the keys as they are; otherwise the keys are cleared before the new
    // one lights, so the old key goes dark.
    if (key < 0)
        return;

    KvControlSetup::clearNotes (keyboardState);
    KvControlSetup::lightNote (keyboardState, key);
}
