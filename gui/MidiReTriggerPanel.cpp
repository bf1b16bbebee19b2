/*
 * Builds the retrigger-note menu, with item 1 for "---" and items 2 to 129 for notes 0 to 127, and
 * selects the processor's first retrigger note, telling the listener asynchronously. paint draws a
 * heading, a rounded bar and the "SEQ1" caption where getPaintLayout puts them. That layout
 * depends on the size alone. resized places the menu by fractions of the panel's size.
 */
#include "MidiReTriggerPanel.h"
#include "KvLayoutFractions.h"
#include "KvZENTRA_ControlSetup.h"
#include "core/ScaleTables.h"

namespace
{
    constexpr juce::uint32 headingColour = 0xff202020;
    constexpr juce::uint32 barColour = 0xff121212;
    constexpr juce::uint32 captionColour = 0xffaaaaaa;
    constexpr float barCornerSize = 4.0f;
    constexpr float fontHeightFraction = 0.83f;
    constexpr float minimumHorizontalScale = 0.5f;
    // Note n is item n + 2, because item 1 is "---" and a JUCE item id may not be 0.
    constexpr int firstNoteItemId = 2;

    juce::Font titleFont (int height)
    {
        return juce::Font ("Robot Medium", (float) height, juce::Font::bold);
    }
}

MidiReTriggerPanel::MidiReTriggerPanel (juce::ComboBox::Listener* comboBoxListener, const std::atomic<int>* retriggerNotes)
{
    retriggerNoteMenu = std::make_unique<juce::ComboBox> ("Midi ReTrigger Midi Note");
    retriggerNoteMenu->setLookAndFeel (&outlinedComboBoxLaf);
    if (comboBoxListener != nullptr)
        retriggerNoteMenu->addListener (comboBoxListener);
    retriggerNoteMenu->setEditableText (false);
    retriggerNoteMenu->setJustificationType (juce::Justification::centredLeft);

    retriggerNoteMenu->addItem ("---", noNoteItemId);
    for (int note = lowestNote; note <= highestNote; ++note)
        retriggerNoteMenu->addItem (noteName (note), note + firstNoteItemId);

    retriggerNoteMenu->setComponentID ("midiReTrigger_assignedNote1");

    // A stored note the menu does not hold selects nothing: an empty menu would report item 0,
    // and the editor would store it as note -2.
    if (const auto id = retriggerNotes != nullptr ? itemIdForNote (retriggerNotes[0].load()) : 0; id != 0)
        retriggerNoteMenu->setSelectedId (id, juce::sendNotificationAsync);

    addAndMakeVisible (*retriggerNoteMenu);

    // Set once the menu has its look: the menu copies its text colour from the look whenever
    // it joins a parent, which happens when this panel is added to its tab.
    KvControlSetup::applyColours (outlinedComboBoxLaf, { { juce::ComboBox::outlineColourId, 0xff606060 },
                                                         { juce::ComboBox::backgroundColourId, 0xff202020 },
                                                         { juce::ComboBox::textColourId, 0xffcfcfcf } });

    // Opaque holds because paint fills the whole panel first.
    setOpaque (true);
}

MidiReTriggerPanel::~MidiReTriggerPanel()
{
    retriggerNoteMenu.reset();
}

// For example, -1 gives item 1, 60 gives 62, and -2 or 128 give 0.
int MidiReTriggerPanel::itemIdForNote (int note) noexcept
{
    if (note == -1)
        return noNoteItemId;

    if (note < lowestNote || note > highestNote)
        return 0;

    return note + firstNoteItemId;
}

juce::String MidiReTriggerPanel::noteName (int note)
{
    const int numPitchClasses = ScaleTables::numPitchClasses;
    // Integer division makes the octave the note over the number of pitch classes, minus one, so
    // note 0 lies in octave -1.
    return juce::String (ScaleTables::pitchClassNames[(size_t) ScaleTables::pitchClass (note)])
         + juce::String (note / numPitchClasses - 1);
}

MidiReTriggerPanel::PaintLayout MidiReTriggerPanel::getPaintLayout (int w, int h) noexcept
{
    using namespace KvLayout;
    PaintLayout layout;

    // The heading's height is what remains of h after near (0.73f, h), clamped so it is never
    // negative; its font takes 0.83 of that height.
    const int headingCut = juce::jmin (near (0.73f, h), h);
    layout.heading = { 0, 0, w, h - headingCut };
    layout.headingFontHeight = trunc (fontHeightFraction, h - headingCut);

    const int barTop = juce::jmin (near (0.3f, h), h);
    // The bar runs from 0.3 of the height down to the bottom of the panel.
    layout.bar = juce::Rectangle<int> (0, barTop, w, h - barTop).toFloat();

    const int captionTop = juce::jmin (near (0.38f, h), h);
    // The caption starts at 0.38 of the height, inside the bar. Its height loses near (0.4f, h),
    // clamped to what lies below its top.
    const int captionHeight = (h - captionTop) - juce::jmin (near (0.4f, h), h - captionTop);
    // Before size, the width is a third of w - 4: for w = 304, 300 * 0.33333334f truncates to 100.
    layout.caption = { 1, captionTop, size ((int) ((float) (w - 4) * 0.33333334f)), captionHeight };
    layout.captionFontHeight = trunc (fontHeightFraction, captionHeight);

    return layout;
}

void MidiReTriggerPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);

    const auto layout = getPaintLayout (getWidth(), getHeight());

    g.setColour (juce::Colour (headingColour));
    g.setFont (titleFont (layout.headingFontHeight));
    // The text stays on one line and is squeezed to at most half its width before it is cut short.
    g.drawFittedText ("Midi >> ReTrigger", layout.heading, juce::Justification::centredTop, 1, minimumHorizontalScale);

    g.setColour (juce::Colour (barColour));
    g.fillRoundedRectangle (layout.bar, barCornerSize);

    // The caption is drawn after the bar so it lies on top of it.
    g.setColour (juce::Colour (captionColour));
    g.setFont (titleFont (layout.captionFontHeight));
    g.drawFittedText ("SEQ1", layout.caption, juce::Justification::centredTop, 1, minimumHorizontalScale);
}

void MidiReTriggerPanel::resized()
{
    using KvLayout::near;
    const int w = getWidth(), h = getHeight();
    // Each edge and size is a fraction of the panel's width or height.
    retriggerNoteMenu->setBounds (near (0.044f, w), near (0.62f, h), near (0.25f, w), near (0.26f, h));
}
