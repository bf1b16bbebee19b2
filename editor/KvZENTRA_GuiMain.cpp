/*
 * Builds the plug-in's main panel and lays it out: a title bar with the product name and version,
 * a row of preset buttons with the preset name shown over the middle one, undo and redo, mute and
 * panic, and the mode panel filling the body. Every position is a fixed fraction of the current
 * width or height, so the panel scales with the window. The width is kept in a shared juce::Value
 * that the mode panel also reads; resized writes it before laying the panel out. The layout finds
 * the buttons by index, so it depends on the order in which the constructor creates them.
 */
#include "KvZENTRA_GuiMain.h"
#include "gui/ComponentIdVocabulary.h"

namespace
{
    namespace Ids = ComponentIdVocabulary;

    const char* const productTitle = "KV-ZENTRA";
    const char* const titleTypeface = "Robot Bold";
    // The mute button's toggle state is tied to the parameter with this ID.
    const char* const muteParameterID = "zentra_midimute";

    // The order of each spec array sets the index at which its button is stored in the component's
    // arrays.
    struct MenuButtonSpec
    {
        const char* text;
        const char* componentID;
    };

    // Plug-in menu, preset (its text is the preset name label above it), previous, next.
    const MenuButtonSpec menuButtonSpecs[] = {
        { "Menu", Ids::pluginMenu },
        { "", Ids::presetMenu },
        { "R", Ids::previousPreset },
        { "Q", Ids::nextPreset },
    };

    // undoButton and redoButton index undoRedoButtons in this array's order.
    const MenuButtonSpec undoRedoSpecs[] = {
        { "Undo", Ids::undo },
        { "Redo", Ids::redo },
    };

    namespace Colours
    {
        const juce::Colour panicFace { 0xffcccccc }, panicFaceDown { 0xff454545 };
        const juce::Colour panicText { 0xff484848 }, panicTextDown { 0xffcccccc };
        const juce::Colour presetNameText { 0xffdddddd };
        const juce::Colour titleText { 0xffdddddd };
        const juce::Colour topEdgeLine { 0xaa303030 };
        // Fractions passed to brighter() and darker(), not alpha values.
        constexpr float titleBarBrightness = 0.57f;
        constexpr float bodyDarkening = 0.1f;
    }

    namespace Layout
    {
        // Fractions of the width or height; each name ending in Cut is the amount taken off the
        // far side of what is left.
        constexpr float bodyTop = 0.09f;
        constexpr float titleMargin = 0.006f;
        constexpr float titleStripCut = 0.905f;
        constexpr float titleLeftCut = 0.009f;
        constexpr float titleRightCut = 0.865f;
        constexpr float titleFont = 0.92f;
        constexpr float versionFont = 0.5f;
        constexpr float versionTop = 0.6f;
        constexpr float versionWidth = 0.06f;
        constexpr float minHorizontalScale = 0.5f;

        constexpr float modePanelTop = 0.1f;
        constexpr float companyX = 0.917f, companyY = 0.036f, companyRightCut = 0.003f, companyBottomCut = 0.917f;
        constexpr float rowY = 0.0185f, rowBottomCut = 0.928f, rowX = 0.23f, rowRightCut = 0.37f;
        constexpr float menuWidth = 0.2f, presetWidth = 0.45f, arrowWidth = 0.05f, rowGap = 0.005f;
        constexpr float undoWidth = 0.036f, undoHeight = 0.061f, undoNudge = 0.002f, undoGap = 0.02f, redoGap = 0.004f;
        constexpr float muteX = 0.75f, muteY = 0.021f, muteWidth = 0.049f, muteHeight = 0.054f, panicGap = 0.018f;
    }

    /** The single-precision product, to the nearest integer (halves to even). */
    int near (float fraction, int size)    { return juce::roundToInt (fraction * (float) size); }
    /** The single-precision product, truncated. */
    int trunc (float fraction, int size)   { return (int) (fraction * (float) size); }
}

KvZENTRA_GuiMain::KvZENTRA_GuiMain (juce::AudioProcessorValueTreeState& valueTreeState,
                                    juce::Slider::Listener* sliderListener,
                                    juce::Button::Listener* buttonListener,
                                    juce::ComboBox::Listener* comboBoxListener,
                                    const std::atomic<int>* currentSteps,
                                    int* selectedTabIndex,
                                    const std::atomic<int>* knobRangeSetting,
                                    const juce::String& version,
                                    juce::Value& presetNameValue,
                                    int midiTransposeCentreNote,
                                    const std::atomic<int>* retriggerNotes,
                                    const std::atomic<int>* baseMidiNote,
                                    juce::Value rootNoteValue,
                                    juce::Value scaleValue)
    : pluginVersion (version),
      guiWidth (juce::var ((double) referenceWidth))
{
    // The label shows whatever the shared preset name value holds and follows it when it changes.
    presetNameLabel.getTextValue().referTo (presetNameValue);

    panicButton.setLookAndFeel (&midiPanicButtonLaf);
    panicButton.setButtonText ("Panic");
    panicButton.setComponentID (ComponentIdVocabulary::midiPanic);
    panicButton.addListener (buttonListener);
    // These colours are set on the panic button's own look, so other buttons keep theirs.
    midiPanicButtonLaf.setColour (juce::TextButton::buttonColourId, Colours::panicFace);
    midiPanicButtonLaf.setColour (juce::TextButton::buttonOnColourId, Colours::panicFaceDown);
    midiPanicButtonLaf.setColour (juce::TextButton::textColourOffId, Colours::panicText);
    midiPanicButtonLaf.setColour (juce::TextButton::textColourOnId, Colours::panicTextDown);
    addAndMakeVisible (panicButton);

    muteButton = std::make_unique<juce::TextButton> ("Mute");
    muteButton->setLookAndFeel (&midiMuteButtonLaf);
    muteButton->setButtonText ("Mute");
    muteButton->setClickingTogglesState (true);
    addAndMakeVisible (*muteButton);
    // Made after the button is set up; the destructor frees it before the button it was given.
    muteAttachment = std::make_unique<KvButtonAttachment> (valueTreeState, muteParameterID, *muteButton);

    // A juce::Value copy shares its source, so the panel sees each width that resized writes to
    // guiWidth.
    modePanel = std::make_unique<KvZENTRA_free_ModePanel> (valueTreeState, sliderListener, buttonListener, comboBoxListener,
                                                           currentSteps, selectedTabIndex, knobRangeSetting,
                                                           juce::Value (guiWidth), midiTransposeCentreNote,
                                                           retriggerNotes, baseMidiNote, rootNoteValue, scaleValue);
    addAndMakeVisible (*modePanel);

    for (const auto& entry : menuButtonSpecs)
    {
        // Index 0 is the menu, 1 the preset button, 2 previous and 3 next; resized relies on these
        // positions.
        auto* button = menuButtons.add (std::make_unique<juce::TextButton> ("Menu Buttons"));
        button->setLookAndFeel (&menuButtonLaf);
        button->addListener (buttonListener);
        button->setButtonText (entry.text);
        button->setComponentID (entry.componentID);
        addAndMakeVisible (button);
    }

    for (const auto& entry : undoRedoSpecs)
    {
        auto* button = undoRedoButtons.add (std::make_unique<juce::TextButton> ("Undo/Redo Buttons"));
        button->setLookAndFeel (&undoRedoButtonLaf);
        button->addListener (buttonListener);
        button->setColour (juce::TextButton::textColourOffId, undoRedoOffColour);
        button->setComponentID (entry.componentID);
        button->setButtonText (entry.text);
        addAndMakeVisible (button);
    }

    companyLabel.setLookAndFeel (&companyLabelLaf);
    addAndMakeVisible (companyLabel);

    // Clicks on the name fall through to the preset button beneath it.
    presetNameLabel.setJustificationType (juce::Justification::centred);
    presetNameLabel.setInterceptsMouseClicks (false, true);
    presetNameLabel.setLookAndFeel (&presetNameLabelLaf);
    presetNameLabelLaf.setColour (juce::Label::textColourId, Colours::presetNameText);
    addAndMakeVisible (presetNameLabel);

    setOpaque (true);
}

KvZENTRA_GuiMain::~KvZENTRA_GuiMain()
{
    // The mode panel goes first, then the buttons back to front, then the mute attachment before
    // the button it refers to.
    modePanel.reset();

    for (int i = menuButtons.size(); --i >= 0;)
        menuButtons.remove (i);

    for (int i = undoRedoButtons.size(); --i >= 0;)
        undoRedoButtons.remove (i);

    muteAttachment.reset();
    muteButton.reset();
}

//==============================================================================
void KvZENTRA_GuiMain::setUndoButtonActive (bool canUndo)   { setUndoRedoButtonActive (undoButton, canUndo); }
void KvZENTRA_GuiMain::setRedoButtonActive (bool canRedo)   { setUndoRedoButtonActive (redoButton, canRedo); }

void KvZENTRA_GuiMain::setUndoRedoButtonActive (int index, bool canAct)
{
    // OwnedArray's operator[] gives nullptr for an index out of range, so a bad index does
    // nothing.
    auto* button = undoRedoButtons[index];
    if (button == nullptr)
        return;

    // Neither call repaints when nothing changes, so the editor may call this as often as it likes.
    button->setColour (juce::TextButton::textColourOffId, canAct ? undoRedoOnColour : undoRedoOffColour);
    button->setEnabled (canAct);
}

//==============================================================================
void KvZENTRA_GuiMain::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll (juce::Colours::black.brighter (Colours::titleBarBrightness));

    // The body starts at 9% of the height: at 600 high that is row 54. The jmin keeps the
    // rectangle from getting a negative height.
    const int bodyTop = juce::jmin (near (Layout::bodyTop, h), h);
    g.setColour (modePanelBackgroundColour.darker (Colours::bodyDarkening));
    g.fillRect (0, bodyTop, w, h - bodyTop);

    const int m = near (Layout::titleMargin, w);
    auto area = getLocalBounds().reduced (m);
    // Each removal is limited to what is left, so a tiny window gives empty areas, never negative
    // ones. At 1000 by 600 the margin is 6, the area is 588 high, and removing 543 leaves a
    // 45-pixel strip.
    area.removeFromBottom (juce::jmin (near (Layout::titleStripCut, h), area.getHeight()));
    const int strip = area.getHeight();
    area.removeFromLeft (juce::jmin (near (Layout::titleLeftCut, w), area.getWidth()));
    // With the 9-pixel left cut and the 865-pixel right cut, the title spans x 15 to 129 at 1000
    // wide.
    area.removeFromRight (juce::jmin (near (Layout::titleRightCut, w), area.getWidth()));
    const auto title = area;

    g.setColour (Colours::titleText);
    // The size is truncated to whole pixels: a 45-pixel strip gives 41 for the title and 22 for
    // the version.
    g.setFont (KvZENTRA_CLAF_Common::makeFont (titleTypeface, (float) trunc (Layout::titleFont, strip)));
    g.drawFittedText (productTitle, title, juce::Justification::centred, 1, Layout::minHorizontalScale);

    g.setFont (KvZENTRA_CLAF_Common::makeFont (titleTypeface, (float) trunc (Layout::versionFont, strip)));
    // The version text sits right of the title; at 1000 by 600 it is at (129, 30), 60 by 22, where
    // 30 is the truncated 0.6 times 51.
    g.drawFittedText ("ver " + pluginVersion,
                      { title.getRight(), trunc (Layout::versionTop, strip + m), near (Layout::versionWidth, w),
                        trunc (Layout::versionFont, strip) },
                      juce::Justification::centred, 1, Layout::minHorizontalScale);

    g.setColour (Colours::topEdgeLine);
    // A one-pixel line along the top edge.
    g.drawRect (0, 0, w, 1, 1);
}

void KvZENTRA_GuiMain::resized()
{
    const int w = getWidth(), h = getHeight();

    // Every panel laid out below reads the new width.
    guiWidth = (double) w;

    // The guiWidth write above comes first so the mode panel's own layout, run by setBounds,
    // already reads the new width.
    const int modeTop = juce::jmin (near (Layout::modePanelTop, h), h);
    modePanel->setBounds (0, modeTop, w, h - modeTop);

    const int cx = juce::jmin (near (Layout::companyX, w), w);
    const int cy = juce::jmin (near (Layout::companyY, h), h);
    companyLabel.setBounds (cx, cy, (w - cx) - juce::jmin (near (Layout::companyRightCut, w), w - cx),
                            (h - cy) - juce::jmin (near (Layout::companyBottomCut, h), h - cy));

    const int rowY = juce::jmin (near (Layout::rowY, h), h);
    // At 1000 by 600 the row starts at y 11 and is 32 high: 589 minus the 557 cut.
    const int rowH = (h - rowY) - juce::jmin (near (Layout::rowBottomCut, h), h - rowY);
    const int x0 = juce::jmin (near (Layout::rowX, w), w);
    // The row is 400 wide at 1000 wide (770 minus the 370 cut), giving widths of 80 for the menu,
    // 180 for the preset and 20 for each arrow, and a gap of 5.
    const int rowW = (w - x0) - juce::jmin (near (Layout::rowRightCut, w), w - x0);
    const int a = trunc (Layout::menuWidth, rowW);
    const int b = trunc (Layout::presetWidth, rowW);
    const int c = trunc (Layout::arrowWidth, rowW);
    const int gap = near (Layout::rowGap, w);

    // Each x is the one before plus a width and a gap: 315, 400, 585 and 610 at 1000 wide. The
    // first button starts one menu width and gap past x0.
    const int x1 = x0 + a + gap, x2 = x1 + a + gap, x3 = x2 + b + gap, x4 = x3 + c + gap;
    menuButtons[0]->setBounds (x1, rowY, a, rowH);
    menuButtons[1]->setBounds (x2, rowY, b, rowH);
    // The label has the preset button's exact bounds so it lies over it.
    presetNameLabel.setBounds (x2, rowY, b, rowH);
    menuButtons[2]->setBounds (x3, rowY, c, rowH);
    menuButtons[3]->setBounds (x4, rowY, c, rowH);

    const int undoW = near (Layout::undoWidth, w);
    const int undoH = trunc (Layout::undoHeight, h);
    // The buttons are centred on the row and nudged down: at 1000 by 600 they are 36 by 36 at y 1
    // + 11 + 16 - 18 = 10, undo at x 650 and redo at 690.
    const int undoTop = near (Layout::undoNudge, h) + rowY + rowH / 2 - undoH / 2;
    const int undoX = x4 + c + near (Layout::undoGap, w);
    undoRedoButtons[undoButton]->setBounds (undoX, undoTop, undoW, undoH);
    undoRedoButtons[redoButton]->setBounds (undoX + undoW + near (Layout::redoGap, w), undoTop, undoW, undoH);

    const juce::Rectangle<int> mute { near (Layout::muteX, w), near (Layout::muteY, h),
                                      near (Layout::muteWidth, w), near (Layout::muteHeight, h) };
    muteButton->setBounds (mute);
    // Panic has mute's size and row, placed right of it: mute spans x 750 to 799, so panic starts
    // at 817.
    panicButton.setBounds (mute.withX (mute.getRight() + trunc (Layout::panicGap, w)));
}
