#include "KvZENTRA_Row1PanelMain.h"
#include "KvGuiLayout.h"

namespace
{
    const juce::String rowTitle = "SEQ1";

    // Left column
    constexpr float leftColumnWidth = 0.19f;        // the vertical divider
    constexpr float titleDividerY = 0.1f;
    constexpr float dividerDarkening = 0.35f;
    constexpr float titleFontFraction = 0.068f;
    constexpr float titleLeft = 0.01f, titleRightCut = 0.81f, titleHeight = 0.115f;
    constexpr float titleMinimumHorizontalScale = 0.5f;

    constexpr float arrowsLeft = 0.065f, arrowsRightCut = 0.81f, arrowsTop = 0.015f, arrowsBottomCut = 0.912f;

    constexpr float barX = 0.0031f, barY = 0.13f, barWidth = 0.183f, barHeight = 0.5f;

    constexpr float stripInset = 0.007f, stripGap = 0.005f, stripHeight = 0.25f;
    constexpr float stripXOfWidth = 0.075f;         // of the strip's own width, truncated

    constexpr float setAllLeft = 0.016f, setAllRight = 0.175f, setAllTop = 0.885f, setAllBottomCut = 0.03f;

    constexpr float reTrigX = 0.01f, reTrigY = 0.27f, reTrigWidth = 0.041f, reTrigHeight = 0.083f;

    // Step grid: the area right of the column, shrunk about its centre.
    constexpr float gridLeft = 0.1908f;
    constexpr float gridScaleX = 0.98f, gridScaleY = 0.945f;
}

KvZENTRA_Row1PanelMain::KvZENTRA_Row1PanelMain (juce::AudioProcessorValueTreeState& valueTreeState,
                                                juce::Slider::Listener* sliderListener,
                                                juce::Button::Listener* buttonListener,
                                                const std::atomic<int>* knobRangeSetting,
                                                const std::atomic<int>* currentSteps,
                                                juce::Value guiWidth,
                                                juce::Value rootNoteValue,
                                                juce::Value scaleValue)
{
    row1Unit = std::make_unique<KvZENTRA_GuiElement_Row1Unit> (currentSteps, valueTreeState, buttonListener, knobRangeSetting,
                                                               guiWidth, rootNoteValue, scaleValue);
    addAndMakeVisible (*row1Unit);

    rowControlPanel = std::make_unique<KvZENTRA_RowControlPanel> (valueTreeState, buttonListener);
    addAndMakeVisible (*rowControlPanel);

    row1RndRstPanel = std::make_unique<KvZENTRA_Row1_RndRstPanel> (buttonListener);
    addAndMakeVisible (*row1RndRstPanel);

    setAllKnobsButtons = std::make_unique<KvZENTRA_SetAllKnobsButtons> (buttonListener);
    addAndMakeVisible (*setAllKnobsButtons);

    setAllVeloGateProbPanel = std::make_unique<KvZENTRA_SetAllVeloGateProbPanel> (sliderListener);
    addAndMakeVisible (*setAllVeloGateProbPanel);

    reTrigButton = std::make_unique<juce::TextButton> ("Re-Trig Button");
    reTrigButton->setLookAndFeel (&reTrigButtonLaf);
    reTrigButton->setButtonText ("ReTrig");
    reTrigButton->setComponentID ("retrig_seq1");
    if (buttonListener != nullptr)
        reTrigButton->addListener (buttonListener);
    addAndMakeVisible (*reTrigButton);

    setOpaque (true);
}

KvZENTRA_Row1PanelMain::~KvZENTRA_Row1PanelMain()
{
    row1Unit.reset();
    rowControlPanel.reset();
    row1RndRstPanel.reset();
    setAllKnobsButtons.reset();
    setAllVeloGateProbPanel.reset();
    reTrigButton.reset();
}

void KvZENTRA_Row1PanelMain::paint (juce::Graphics& g)
{
    using kvz::layout::fractionOf;
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (panelBackgroundColour);

    const auto columnWidth = fractionOf (w, leftColumnWidth);
    g.setColour (panelBackgroundColour.darker (dividerDarkening));
    g.fillRect (columnWidth, 0, 1, h);
    g.fillRect (0, fractionOf (h, titleDividerY), columnWidth, 1);

    const auto titleRight = w - juce::jmin (w, fractionOf (w, titleRightCut));
    const auto titleX = juce::jmin (fractionOf (w, titleLeft), titleRight);

    g.setFont (KvZENTRA_CLAF_Common::makeFont ("Robot Bold", (float) fractionOf (h, titleFontFraction)));
    g.setColour (rowTitleTextColour);
    g.drawFittedText (rowTitle, titleX, 0, titleRight - titleX, fractionOf (h, titleHeight),
                      juce::Justification::topLeft, 1, titleMinimumHorizontalScale);
}

void KvZENTRA_Row1PanelMain::resized()
{
    using kvz::layout::fractionOf;
    const auto w = getWidth();
    const auto h = getHeight();

    {
        const auto a = juce::jmin (fractionOf (w, arrowsLeft), w);
        const auto c = juce::jmin (fractionOf (h, arrowsBottomCut), h);
        const auto d = juce::jmin (fractionOf (h, arrowsTop), h - c);
        setAllKnobsButtons->setBounds (a, d, w - a - juce::jmin (fractionOf (w, arrowsRightCut), w - a), h - c - d);
    }

    {
        const auto x0 = juce::jmin (fractionOf (w, gridLeft), w);
        const auto area = juce::Rectangle<int> (x0, 0, w - x0, h);
        const auto centre = juce::Point<float> ((float) (x0 + (w - x0) / 2), (float) (h / 2));
        row1Unit->setBounds (area.transformedBy (juce::AffineTransform::scale (gridScaleX, gridScaleY, centre.x, centre.y)));
    }

    rowControlPanel->setBounds (fractionOf (w, barX), fractionOf (h, barY), fractionOf (w, barWidth), fractionOf (h, barHeight));

    {
        const auto stripWidth = juce::jmax (0, fractionOf (w, barWidth) - 2 * fractionOf (w, stripInset));
        row1RndRstPanel->setBounds (kvz::layout::truncatedFractionOf (stripWidth, stripXOfWidth),
                                    rowControlPanel->getBottom() + fractionOf (h, stripGap),
                                    stripWidth, fractionOf (h, stripHeight));
    }

    {
        const auto right = fractionOf (w, setAllRight);
        const auto x = juce::jmin (fractionOf (w, setAllLeft), w, right);
        const auto y = juce::jmin (fractionOf (h, setAllTop), h);
        setAllVeloGateProbPanel->setBounds (x, y, right - x, h - y - juce::jmin (fractionOf (h, setAllBottomCut), h - y));
    }

    reTrigButton->setBounds (fractionOf (w, reTrigX), fractionOf (h, reTrigY), fractionOf (w, reTrigWidth), fractionOf (h, reTrigHeight));
}

void KvZENTRA_Row1PanelMain::handleAsyncUpdate()
{
    repaint();
}
