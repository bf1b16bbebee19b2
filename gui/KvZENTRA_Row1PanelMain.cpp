/*
 * Builds row 1's panel and places its children: the step grid, the row control bar, the row
 * randomise/clear strip, the set-all arrows, the set-all value panel and a "ReTrig" button. Each
 * child gets only the inputs it needs: the grid gets the step count, knob range, base note, width,
 * root and scale sources, and the others get the button or slider listener. resized turns
 * fractions of the panel's width and height into bounds. The randomise/clear strip is placed from
 * the control bar's bottom, so the bar must be laid out first. paint draws the background, a
 * vertical divider, a short line under the title, and the title.
 */
#include "KvZENTRA_Row1PanelMain.h"
#include "KvLayoutFractions.h"

using KvLayoutFractions::rounded;
using KvLayoutFractions::truncated;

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
    // Applied about the grid area's centre, shrinking it by 2% across and by 5.5% down.
    constexpr float gridScaleX = 0.98f, gridScaleY = 0.945f;
}

KvZENTRA_Row1PanelMain::KvZENTRA_Row1PanelMain (juce::AudioProcessorValueTreeState& valueTreeState,
                                                juce::Slider::Listener* sliderListener,
                                                juce::Button::Listener* buttonListener,
                                                const std::atomic<int>* knobRangeSetting,
                                                const std::atomic<int>* baseMidiNote,
                                                const std::atomic<int>* currentSteps,
                                                juce::Value guiWidth,
                                                juce::Value rootNoteValue,
                                                juce::Value scaleValue)
{
    // currentSteps goes to the grid and to no other child.
    row1Unit = std::make_unique<KvZENTRA_GuiElement_Row1Unit> (currentSteps, valueTreeState, buttonListener, knobRangeSetting,
                                                               baseMidiNote, guiWidth, rootNoteValue, scaleValue);
    addAndMakeVisible (*row1Unit);

    rowControlPanel = std::make_unique<KvZENTRA_RowControlPanel> (valueTreeState, buttonListener);
    addAndMakeVisible (*rowControlPanel);

    row1RndRstPanel = std::make_unique<KvZENTRA_Row1_RndRstPanel> (buttonListener);
    addAndMakeVisible (*row1RndRstPanel);

    setAllKnobsButtons = std::make_unique<KvZENTRA_SetAllKnobsButtons> (buttonListener);
    addAndMakeVisible (*setAllKnobsButtons);

    setAllVeloGateProbPanel = std::make_unique<KvZENTRA_SetAllVeloGateProbPanel> (sliderListener);
    addAndMakeVisible (*setAllVeloGateProbPanel);

    // "Re-Trig Button" is only the component name; the visible text is "ReTrig".
    reTrigButton = std::make_unique<juce::TextButton> ("Re-Trig Button");
    reTrigButton->setLookAndFeel (&reTrigButtonLaf);
    reTrigButton->setButtonText ("ReTrig");
    // The component ID "retrig_seq1" lets the shared button listener tell this button apart.
    reTrigButton->setComponentID ("retrig_seq1");
    // With a null listener the button is shown but reports nowhere.
    if (buttonListener != nullptr)
        reTrigButton->addListener (buttonListener);
    addAndMakeVisible (*reTrigButton);

    setOpaque (true);
}

KvZENTRA_Row1PanelMain::~KvZENTRA_Row1PanelMain()
{
    // Children are destroyed in this order, all before the base class.
    row1Unit.reset();
    rowControlPanel.reset();
    row1RndRstPanel.reset();
    setAllKnobsButtons.reset();
    setAllVeloGateProbPanel.reset();
    reTrigButton.reset();
}

void KvZENTRA_Row1PanelMain::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (panelBackgroundColour);

    // The divider is a 1-pixel line at the column's right edge; the title line is 1 pixel tall and
    // spans the column only.
    const auto columnWidth = rounded (leftColumnWidth, w);
    g.setColour (panelBackgroundColour.darker (dividerDarkening));
    g.fillRect (columnWidth, 0, 1, h);
    g.fillRect (0, rounded (titleDividerY, h), columnWidth, 1);

    // titleRight is w minus the right cut, never below zero, and titleX is clamped to it, so the
    // text width titleRight - titleX is never negative.
    const auto titleRight = w - juce::jmin (w, rounded (titleRightCut, w));
    const auto titleX = juce::jmin (rounded (titleLeft, w), titleRight);

    // The font height is a whole-pixel fraction of h, so the title grows with the panel's height.
    g.setFont (KvZENTRA_CLAF_Common::makeFont ("Robot Bold", (float) rounded (titleFontFraction, h)));
    g.setColour (rowTitleTextColour);
    g.drawFittedText (rowTitle, titleX, 0, titleRight - titleX, rounded (titleHeight, h),
                      juce::Justification::topLeft, 1, titleMinimumHorizontalScale);
}

void KvZENTRA_Row1PanelMain::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    {
        // Every term is clamped: a stays within w, the bottom cut c within h, the top d within h -
        // c, and the right cut within w - a, so the arrows' width and height are never negative.
        const auto a = juce::jmin (rounded (arrowsLeft, w), w);
        const auto c = juce::jmin (rounded (arrowsBottomCut, h), h);
        const auto d = juce::jmin (rounded (arrowsTop, h), h - c);
        setAllKnobsButtons->setBounds (a, d, w - a - juce::jmin (rounded (arrowsRightCut, w), w - a), h - c - d);
    }

    {
        // The grid area runs from x0 to the right edge over the full height and is scaled about
        // its centre, e.g. x0 = 200 and w = 1000 give a centre x of 600 and a width of 784, from
        // 208 to 992.
        const auto x0 = juce::jmin (rounded (gridLeft, w), w);
        const auto area = juce::Rectangle<int> (x0, 0, w - x0, h);
        // Integer halves: an odd area width of 801 puts the centre at x0 + 400.
        const auto centre = juce::Point<float> ((float) (x0 + (w - x0) / 2), (float) (h / 2));
        row1Unit->setBounds (area.transformedBy (juce::AffineTransform::scale (gridScaleX, gridScaleY, centre.x, centre.y)));
    }

    // The control bar's bounds are plain fractions with no clamping.
    rowControlPanel->setBounds (rounded (barX, w), rounded (barY, h), rounded (barWidth, w), rounded (barHeight, h));

    {
        // The strip is as wide as the bar less an inset on each side, never negative. Its x is a
        // fraction of the strip's own width, and its top is a small gap under the bar's bottom.
        const auto stripWidth = juce::jmax (0, rounded (barWidth, w) - 2 * rounded (stripInset, w));
        row1RndRstPanel->setBounds (truncated (stripXOfWidth, stripWidth),
                                    rowControlPanel->getBottom() + rounded (stripGap, h),
                                    stripWidth, rounded (stripHeight, h));
    }

    {
        const auto right = rounded (setAllRight, w);
        // x is clamped to both w and right, so the width right - x is never negative; the bottom
        // cut is clamped to h - y, so the height is never negative either.
        const auto x = juce::jmin (rounded (setAllLeft, w), w, right);
        const auto y = juce::jmin (rounded (setAllTop, h), h);
        setAllVeloGateProbPanel->setBounds (x, y, right - x, h - y - juce::jmin (rounded (setAllBottomCut, h), h - y));
    }

    reTrigButton->setBounds (rounded (reTrigX, w), rounded (reTrigY, h), rounded (reTrigWidth, w), rounded (reTrigHeight, h));
}

// Runs on the message thread once an async update has been triggered; it only repaints.
void KvZENTRA_Row1PanelMain::handleAsyncUpdate()
{
    repaint();
}
