/*
 * Works out where JUCE's V2 text-button drawing places a caption, and draws a one-line caption
 * there. forButton derives the indents from the button size, the font height and the connected
 * edges; drawCaption uses that box and draws nothing when no width is left.
 */
#include "KvButtonTextBox.h"

KvButtonTextBox KvButtonTextBox::forButton (const juce::Button& button, float fontHeight,
                                            bool ignoreConnectedEdges) noexcept
{
    const int w = button.getWidth();
    const int h = button.getHeight();

    KvButtonTextBox box;
    // Takes 30% of the height, capped at 4: h = 10 gives 3, and h = 20 gives 4.
    box.yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));

    const int cornerSize = juce::jmin (h, w) / 2;
    const int fontIndent = juce::roundToInt (fontHeight * 0.6f);
    const bool left  = ! ignoreConnectedEdges && button.isConnectedOnLeft();
    const bool right = ! ignoreConnectedEdges && button.isConnectedOnRight();

    // With w = 100, h = 24 and a font of 14: cornerSize is 12 and fontIndent is 8. A free edge
    // gets min(8, 2 + 6) = 8, and a connected edge gets min(8, 2 + 3) = 5, so textWidth is 84 for
    // an unconnected button.
    box.leftIndent  = juce::jmin (fontIndent, 2 + cornerSize / (left  ? 4 : 2));
    box.rightIndent = juce::jmin (fontIndent, 2 + cornerSize / (right ? 4 : 2));
    box.textWidth = w - box.leftIndent - box.rightIndent;
    return box;
}

void KvButtonTextBox::drawCaption (juce::Graphics& g, const juce::Button& button, const juce::String& text,
                                   const juce::Font& font, float minimumHorizontalScale,
                                   bool ignoreConnectedEdges)
{
    const auto box = forButton (button, font.getHeight(), ignoreConnectedEdges);

    // A button too narrow for its indents draws no caption, and no font is set.
    if (! box.hasRoom())
        return;

    g.setFont (font);
    g.drawFittedText (text, box.area (button.getHeight()), juce::Justification::centred, 1,
                      minimumHorizontalScale);
}
