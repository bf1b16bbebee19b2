/*
 * Paints undo and redo buttons as an embedded arrow path above the button's word, with no
 * background; the component ID "undo" selects the mirrored arrow, and any other ID the unmirrored
 * one.
 */
#include "KvCLAF_UndoRedoButton.h"
#include <KvZentraBinaryData.h>

namespace
{
    constexpr float iconCutOfHeight = 0.42f;
    constexpr float textTopOfHeight = 0.61f;
    constexpr float fontOfTextHeight = 0.93f;
    constexpr juce::uint32 pressedColour = 0xffffffff;
    const char* const undoComponentId = "undo";
}

juce::Path KvCLAF_UndoRedoButton::createIcon (bool mirrored)
{
    juce::Path icon;
    icon.loadPathFromData (KvZentraBinaryData::undoRedoIcon_bin, (size_t) KvZentraBinaryData::undoRedoIcon_binSize);

    // Flipping about x = 0 puts the arrow at negative x, and the scale-to-fit transform in
    // drawButtonText moves it back inside the button.
    if (mirrored)
        icon.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f));

    return icon;
}

// Left empty so that the button shows no background at all.
void KvCLAF_UndoRedoButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void KvCLAF_UndoRedoButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const auto w = button.getWidth(), h = button.getHeight();

    auto icon = createIcon (button.getComponentID() == undoComponentId);
    // For a 40-pixel button the cut is 16, so the arrow fits the top 24 pixels and keeps its
    // proportions.
    const auto iconCut = juce::jmin (h, (int) (iconCutOfHeight * (float) h));
    icon.applyTransform (icon.getTransformToScaleToFit (juce::Rectangle<int> (0, 0, w, h - iconCut).toFloat(),
                                                        true, juce::Justification::centred));

    g.setColour (isButtonDown ? juce::Colour (pressedColour) : button.findColour (juce::TextButton::textColourOffId));
    g.fillPath (icon);

    const auto textTop = juce::jmin (h, (int) (textTopOfHeight * (float) h));
    // For that 40-pixel button the text band starts at 24, and its 16 pixels give a whole-pixel
    // font height of 14.
    g.setFont (makeFont ("Robot Bold", (float) (int) (fontOfTextHeight * (float) (h - textTop))));
    g.drawFittedText (button.getButtonText(), 0, textTop, w, h - textTop, juce::Justification::centredBottom, 1, 0.5f);
}
