/*
 * Builds the row's settings unit: a caption, root and scale menus, four knobs and a swing polarity
 * toggle, each bound to its parameter through an attachment kept in this unit, plus a display
 * keyboard. A 200 ms timer compares the two menus' selected items with the last ones seen. Only on
 * a change does it post an async update, which clears the keyboard and lights the scale's degrees
 * counted from the root. resized places every control by fractions of the unit's width and height.
 */
#include "KvZENTRA_SeqRowSettingPanelUnit.h"
#include "KvLayoutFractions.h"
#include "KvZENTRA_ControlSetup.h"
#include "core/ScaleTables.h"

namespace
{
    constexpr int lowestKey = 0;
    // The keyboard spans keys 0 to numPitchClasses - 1, starting from the lowest key.
    constexpr int highestKey = ScaleTables::numPitchClasses - 1;
    // Used only for the keyboard's width, which covers this many white keys.
    constexpr int numWhiteKeys = 7;

    // Copies each C string of a table into a StringArray, the form addItemList takes.
    template <typename Array>
    juce::StringArray toStringArray (const Array& texts)
    {
        juce::StringArray result;
        for (const auto* text : texts)
            result.add (text);
        return result;
    }
}

KvZENTRA_SeqRowSettingPanelUnit::KvZENTRA_SeqRowSettingPanelUnit (juce::AudioProcessorValueTreeState& state)
{
    panelLabel.setLookAndFeel (&panelLabelLaf);
    panelLabel.setEditable (false, false);
    addAndMakeVisible (panelLabel);
    panelLabel.setText ("SEQ1", juce::dontSendNotification);

    KvControlSetup::setUpDisplayKeyboard (scaleKeyboard, lowestKey, highestKey);
    addAndMakeVisible (scaleKeyboard);

    // The call order fixes the indices used later: the root menu is settingMenus[rootMenu] = 0 and
    // the scale menu is settingMenus[scaleMenu] = 1.
    addMenu (state, "zentra_row1_root", toStringArray (ScaleTables::pitchClassNames));
    addMenu (state, "zentra_row1_scale", toStringArray (ScaleTables::scaleNames));

    knobRangeKnob = std::make_unique<SnapKnobKnobRange>();
    knobRangeKnob->setName ("knobRange");
    addKnob (state, "zentra_row1_knobrange", *knobRangeKnob, flatNormalKnobLaf);

    globalOctaveKnob = std::make_unique<SnapKnobGoct>();
    globalOctaveKnob->setName ("goct");
    addKnob (state, "zentra_row1_goct", *globalOctaveKnob, lfoDepthKnobLaf);

    transposeKnob = std::make_unique<SnapKnobTp>();
    transposeKnob->setName ("tp");
    addKnob (state, "zentra_row1_tp", *transposeKnob, lfoDepthKnobLaf);

    // The swing moves the whole groove: the parameter changes once, on release.
    swingAmountKnob = std::make_unique<juce::Slider> ("swing");
    swingAmountKnob->setChangeNotificationOnlyOnRelease (true);
    addKnob (state, "zentra_swing_amount", *swingAmountKnob, flatNormalKnobLaf);

    swingPolarityButton = std::make_unique<juce::TextButton> ("Swing Polarity");
    swingPolarityButton->setClickingTogglesState (true);
    swingPolarityButton->setLookAndFeel (&polarityButtonLaf);
    addAndMakeVisible (*swingPolarityButton);
    swingPolarityAttachment = std::make_unique<KvButtonAttachment> (state, "zentra_swing_polarity", *swingPolarityButton);

    // The text order must match NameLabelIndex, so "Root / Scale" is
    // paramNameLabels[rootScaleLabel] and "Swing" is paramNameLabels[swingLabel].
    for (const auto* text : { "Root / Scale", "Knob Range", "Goct", "TP", "Swing" })
    {
        auto* label = paramNameLabels.add (new juce::Label ("Param Labels"));
        label->setLookAndFeel (&paramNameLabelLaf);
        label->setEditable (false, false);
        addAndMakeVisible (label);
        label->setText (text, juce::dontSendNotification);
    }

    // The timer starts only after both menus exist, because its callback reads settingMenus[0] and
    // settingMenus[1].
    startTimer (timerIntervalMs);
    setOpaque (true);
}

KvZENTRA_SeqRowSettingPanelUnit::~KvZENTRA_SeqRowSettingPanelUnit()
{
    // The async update and the timer are stopped before any control goes, so neither callback
    // reaches a destroyed menu. The polarity attachment is released before its button.
    cancelPendingUpdate();
    stopTimer();

    swingPolarityAttachment.reset();
    swingPolarityButton.reset();
    sliderAttachments.clear();
    paramNameLabels.clear();
    comboBoxAttachments.clear();
}

void KvZENTRA_SeqRowSettingPanelUnit::addMenu (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                               const juce::StringArray& items)
{
    auto* menu = settingMenus.add (new juce::ComboBox ("Row1 Setting Menus"));
    menu->setLookAndFeel (&flatComboBoxLaf);
    menu->setEditableText (false);
    menu->setJustificationType (juce::Justification::centredLeft);

    // On this unit's own look, so they reach only its two menus.
    KvControlSetup::applyColours (flatComboBoxLaf, { { juce::ComboBox::backgroundColourId, 0xff323232 },
                                                     { juce::ComboBox::textColourId, 0xffcfcfcf } });

    // Item IDs start at 1 because a ComboBox uses ID 0 for no selection. The timer's selectedId -
    // 1 therefore gives the item index, or -1 when nothing is selected.
    menu->addItemList (items, 1);
    comboBoxAttachments.add (new KvComboBoxAttachment (state, parameterID, *menu));
    addAndMakeVisible (menu);
}

void KvZENTRA_SeqRowSettingPanelUnit::addKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                               juce::Slider& knob, juce::LookAndFeel& look)
{
    KvControlSetup::setUpFlatKnob (knob, look);
    // A double-click sets the knob to 0.0.
    knob.setDoubleClickReturnValue (true, 0.0);
    addAndMakeVisible (knob);
    sliderAttachments.add (new KvSliderAttachment (state, parameterID, knob));
}

void KvZENTRA_SeqRowSettingPanelUnit::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void KvZENTRA_SeqRowSettingPanelUnit::resized()
{
    using namespace KvLayout;
    const int w = getWidth(), h = getHeight();

    panelLabel.setBounds (cutFromSides (w, h, 0.01f, 0.03f, 0.898f, 0.74f));

    // For example, with w = 1000 the knobs are 75 wide and 113 apart, so they start at x 130, 243,
    // 356 and 469. Each label, 140 wide, is centred under its knob, which puts the first at x 97.
    const int k = near (0.075f, w);
    const int knobY = near (0.18f, h);
    const int x0 = near (0.13f, w);
    const int pitch = near (0.038f, w) + k;
    const int labelWidth = near (0.14f, w);
    const int labelHeight = near (0.24f, h);

    juce::Slider* const knobs[] = { knobRangeKnob.get(), globalOctaveKnob.get(), transposeKnob.get(), swingAmountKnob.get() };
    const NameLabelIndex labelUnder[] = { knobRangeLabel, globalOctaveLabel, transposeLabel, swingLabel };

    for (int i = 0; i < 4; ++i)
    {
        const int x = x0 + i * pitch;
        knobs[i]->setBounds (x, knobY, size (k), size (k));
        paramNameLabels[labelUnder[i]]->setBounds (x + k / 2 - labelWidth / 2, knobY + k, size (labelWidth), size (labelHeight));
    }

    const int swingX = x0 + 3 * pitch;
    // The polarity toggle sits above the swing knob, inset by the margin on both sides. With k =
    // 75 the margin is 12, so the toggle is 51 wide. The jmax keeps the margin at least 2 on small
    // sizes.
    const int margin = juce::jmax (trunc (0.16f, k), 2);
    swingPolarityButton->setBounds (swingX + margin, near (0.035f, h), size (k - 2 * margin), trunc (0.25f, size (k)));

    // keyWidth is held at least 1, and the keyboard is seven white keys plus one pixel wide. With
    // w = 1000 that is 36 per key and 253 pixels in all, starting at x 600.
    const int keyWidth = juce::jmax (near (0.036f, w), 1);
    scaleKeyboard.setKeyWidth ((float) keyWidth);
    const int keyboardX = near (0.6f, w);
    const int keyboardY = near (0.26f, h);
    const int keyboardWidth = numWhiteKeys * keyWidth + 1;
    const int keyboardHeight = near (0.38f, h);
    scaleKeyboard.setBounds (keyboardX, keyboardY, keyboardWidth, size (keyboardHeight));

    paramNameLabels[rootScaleLabel]->setBounds (keyboardX, near (0.001f, h), keyboardWidth, size (near (0.26f, h)));

    const int menuY = keyboardY + keyboardHeight + near (0.05f, h);
    const int menuHeight = size (near (0.21f, h));
    const int rootWidth = near (0.093f, w);
    const int keyboardRight = keyboardX + numWhiteKeys * keyWidth;
    settingMenus[rootMenu]->setBounds (keyboardX + 1, menuY, size (rootWidth), menuHeight);

    // The scale menu starts after the root menu plus a gap of at least one pixel and ends at the
    // keyboard's right edge. The jmin keeps its start from passing that edge. With w = 1000 that
    // is x 704 to 852.
    const int scaleX = juce::jmin (keyboardX + 1 + rootWidth + juce::jmax (near (0.01f, w), 1), keyboardRight);
    settingMenus[scaleMenu]->setBounds (scaleX, menuY, size (keyboardRight - scaleX), menuHeight);
}

void KvZENTRA_SeqRowSettingPanelUnit::timerCallback()
{
    // An index of -1 here means the menu has nothing selected.
    const int root = settingMenus[rootMenu]->getSelectedId() - 1;
    const int scale = settingMenus[scaleMenu]->getSelectedId() - 1;

    if (root == shownRoot && scale == shownScale)
        return;

    shownRoot = root;
    shownScale = scale;
    // The new pair is stored before the update is posted, so the handler lights what the menus
    // show now.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void KvZENTRA_SeqRowSettingPanelUnit::handleAsyncUpdate()
{
    // The keyboard is cleared first, so the previous scale's keys go dark even when the checks
    // below leave it empty.
    KvControlSetup::clearNotes (keyboardState);

    // With no root, no scale, or a scale index past the table, the keyboard stays unlit.
    if (shownRoot < 0 || shownScale < 0 || shownScale >= ScaleTables::numScales)
        return;

    // Each degree of the chosen scale is added to the root, and ScaleTables::pitchClass turns that
    // sum into the key to light.
    for (auto degree : scaleDegreeTables[(size_t) shownScale])
        KvControlSetup::lightNote (keyboardState, ScaleTables::pitchClass (shownRoot + degree));
}
