/*
 * Paints a power button as a translucent dark face with a power symbol in place of the caption,
 * light while toggled on and dark while off. The symbol is rebuilt from stored path data on each
 * text paint, then scaled and moved to fixed button coordinates.
 */
#include "KvZENTRA_CLAF_PowerButton.h"
#include "KvPowerIconData.h"

namespace
{
    constexpr juce::uint32 faceColour = 0x31121212;
    constexpr juce::uint32 onIconColour = 0xccffffff;
    constexpr juce::uint32 offIconColour = 0xee212121;
    constexpr float iconScale = 0.04f;
    constexpr float iconX = 3.0f;
    constexpr float iconY = 3.4f;
}

KvZENTRA_CLAF_PowerButton::~KvZENTRA_CLAF_PowerButton() = default;

juce::Path KvZENTRA_CLAF_PowerButton::createPowerIcon()
{
    juce::Path icon;
    // The size comes from sizeof, so pathData has to be an array and not a pointer.
    icon.loadPathFromData (KvPowerIconData::pathData, sizeof (KvPowerIconData::pathData));
    // The scale is applied before the translation, so the offset of (3, 3.4) is in button pixels
    // and is not shrunk by the 0.04 scale.
    icon.applyTransform (juce::AffineTransform::scale (iconScale).translated (iconX, iconY));
    return icon;
}

void KvZENTRA_CLAF_PowerButton::drawButtonBackground (juce::Graphics& g, juce::Button&,
                                                      const juce::Colour&, bool, bool)
{
    g.fillAll (juce::Colour (faceColour));
}

void KvZENTRA_CLAF_PowerButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Fixed size and place: the icon does not follow the button's size.
    g.setColour (juce::Colour (button.getToggleState() ? onIconColour : offIconColour));
    g.fillPath (createPowerIcon());
}
