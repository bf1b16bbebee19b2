/*
 * Builds the MIDI settings tab and places its parts. The channel knob and the lock button are
 * bound to parameters through attachments. The base note menu and the two sub-panels instead
 * report to the combo-box listener passed in, which may be null. The base note, the transpose
 * centre and the retrigger notes arrive as constructor arguments and only set first selections.
 * resized computes every bound from fractions of the tab's width and height, with jmax and jmin
 * guards keeping some sizes at least a pixel or two and the lock's height from going negative.
 */
#include "KvZENTRA_MidiSettingPanel.h"
#include "KvLayoutFractions.h"
#include "KvZENTRA_ControlSetup.h"

KvZENTRA_MidiSettingPanel::KvZENTRA_MidiSettingPanel (juce::AudioProcessorValueTreeState& state,
                                                      juce::ComboBox::Listener* comboBoxListener,
                                                      int midiTransposeCentreNote,
                                                      const std::atomic<int>* retriggerNotes,
                                                      int baseMidiNote)
{
    midiTitleLabel.setText ("Midi", juce::dontSendNotification);
    midiTitleLabel.setLookAndFeel (&panelLabelLaf);
    addAndMakeVisible (midiTitleLabel);

    // SnapSlider floors every dragged value, so the knob only lands on whole numbers.
    midiChannelKnob = std::make_unique<SnapSlider>();
    midiChannelKnob->setName ("ch");
    KvControlSetup::setUpFlatKnob (*midiChannelKnob, flatNormalKnobLaf);
    addAndMakeVisible (*midiChannelKnob);

    outChannelLabel.setText ("Out CH", juce::dontSendNotification);
    outChannelLabel.setLookAndFeel (&simpleNameLabelLaf);
    addAndMakeVisible (outChannelLabel);

    channelLockButton.setButtonText ("Lock");
    // Toggling on click makes the lock a latching switch, whose state the attachment below ties to
    // "zentra_midichlock".
    channelLockButton.setClickingTogglesState (true);
    channelLockButton.setLookAndFeel (&midiLockButtonLaf);
    // The lock's look reads its colours from the button itself.
    KvControlSetup::applyColours (channelLockButton, { { juce::TextButton::buttonColourId, 0xff454545 },
                                                       { juce::TextButton::buttonOnColourId, 0xffcccccc },
                                                       { juce::TextButton::textColourOffId, 0xffcccccc },
                                                       { juce::TextButton::textColourOnId, 0xff454545 } });
    addAndMakeVisible (channelLockButton);

    channelLockAttachment = std::make_unique<KvButtonAttachment> (state, "zentra_midichlock", channelLockButton);
    midiChannelAttachment = std::make_unique<KvSliderAttachment> (state, "zentra_midi_midich", *midiChannelKnob);

    // The transpose panel gets the state, the listener and the centre note; the retrigger panel
    // gets only the listener and the processor's retrigger notes.
    midiTranspPanel = std::make_unique<MidiTranspPanel> (state, comboBoxListener, midiTransposeCentreNote);
    addAndMakeVisible (*midiTranspPanel);

    midiReTriggerPanel = std::make_unique<MidiReTriggerPanel> (comboBoxListener, retriggerNotes);
    addAndMakeVisible (*midiReTriggerPanel);

    baseMidiNoteLabel.setText ("Base Midi Note", juce::dontSendNotification);
    baseMidiNoteLabel.setLookAndFeel (&baseMidiNoteLabelLaf);
    addAndMakeVisible (baseMidiNoteLabel);

    baseMidiNoteMenu = std::make_unique<juce::ComboBox> ("Base Midi Note");
    // The component ID "basemidinote" lets a shared listener tell this menu apart from the others.
    baseMidiNoteMenu->setComponentID ("basemidinote");
    // With a null listener the menu still works but reports to no one.
    if (comboBoxListener != nullptr)
        baseMidiNoteMenu->addListener (comboBoxListener);
    baseMidiNoteMenu->setLookAndFeel (&flatComboBox2Laf);
    baseMidiNoteMenu->setEditableText (false);
    baseMidiNoteMenu->setJustificationType (juce::Justification::centredLeft);
    // Item id n shows n × 12, so ids 1 to 8 show 12, 24 … 96; the selection below maps a base note
    // back by whole division, so 36 and 40 both select id 3, shown as "36".
    for (int id = 1; id <= numBaseNotes; ++id)
        baseMidiNoteMenu->addItem (juce::String (id * semitonesPerOctave), id);

    // Silently: opening the window never rewrites the base note.
    baseMidiNoteMenu->setSelectedId (baseMidiNote / semitonesPerOctave, juce::dontSendNotification);
    addAndMakeVisible (*baseMidiNoteMenu);

    setOpaque (true);
}

KvZENTRA_MidiSettingPanel::~KvZENTRA_MidiSettingPanel()
{
    // The channel attachment is released before the knob it is bound to. The remaining members go
    // in reverse declaration order, which also drops the lock's attachment before the lock button.
    midiChannelAttachment.reset();
    midiChannelKnob.reset();
}

void KvZENTRA_MidiSettingPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void KvZENTRA_MidiSettingPanel::resized()
{
    using namespace KvLayout;
    const int w = getWidth(), h = getHeight();

    midiTitleLabel.setBounds (cutFromSides (w, h, 0.008f, 0.04f, 0.947f, 0.73f));

    const int knobX = near (0.07f, w);
    const int knobY = near (0.07f, h);
    // Both sides of the knob come from h, so it stays square whatever the width.
    const int knobSide = near (0.5f, h);
    midiChannelKnob->setBounds (knobX, knobY, knobSide, knobSide);

    // The "Out CH" label sits just under the knob and shares its x and width.
    const int outChannelY = knobY + knobSide + near (0.02f, h);
    const int outChannelHeight = near (0.15f, h);
    outChannelLabel.setBounds (knobX, outChannelY, knobSide, outChannelHeight);

    const int lockBottom = near (0.94f, h);
    // The lock starts below the label after a gap of at least one pixel, but never lower than
    // lockBottom, so its height lockBottom - lockY can reach zero and never goes negative.
    const int lockY = juce::jmin (outChannelY + outChannelHeight + juce::jmax (near (0.05f, h), 1), lockBottom);
    channelLockButton.setBounds (knobX, lockY, knobSide, lockBottom - lockY);

    const int transpX = near (0.28f, w);
    const int transpWidth = near (0.273f, w);
    // The transpose panel gets the same margin above and below, near (0.09, h) each.
    midiTranspPanel->setBounds (transpX, near (0.09f, h), transpWidth, size (h - 2 * near (0.09f, h)));

    // The retrigger panel starts right of the transpose panel, at least two pixels away; its
    // height leaves a margin of at least two pixels at top and bottom.
    midiReTriggerPanel->setBounds (transpX + transpWidth + juce::jmax (near (0.04f, w), 2), near (0.1f, h),
                                   near (0.17f, w), size (h - 2 * juce::jmax (near (0.11f, h), 2)));

    const int baseX = near (0.16f, w);
    const int baseY = near (0.15f, h);
    const int baseWidth = near (0.08f, w);
    // Label and menu share one height of at least two pixels, and the menu sits below the label
    // after a gap of at least two pixels.
    const int baseHeight = juce::jmax (near (0.23f, h), 2);
    baseMidiNoteLabel.setBounds (baseX, baseY, baseWidth, baseHeight);
    baseMidiNoteMenu->setBounds (baseX, baseY + baseHeight + juce::jmax (near (0.09f, h), 2), baseWidth, baseHeight);
}
