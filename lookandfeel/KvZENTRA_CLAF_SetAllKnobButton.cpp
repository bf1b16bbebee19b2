/*
 * Draws a set-all button as one glyph from the "Arrows2" typeface, chosen from the table by the
 * button's component name and rotated about the button centre, plus a faint one-pixel frame while
 * the hover flag is set. The text pass sets the font and colour first. It then stops if the
 * caption box reports no room or the name matches no entry, so such a button shows only its hover
 * frame. The glyph turns light while a mouse button is held.
 */
#include "KvZENTRA_CLAF_SetAllKnobButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr juce::uint32 hoverFrameColour = 0x66121212;
    constexpr juce::uint32 glyphColour = 0xff484848;
    constexpr juce::uint32 heldGlyphColour = 0xffcccccc;
    constexpr float fontHeightFraction = 0.88f;
    constexpr float glyphInsetFraction = 0.18f;
    constexpr float minimumHorizontalScale = 0.1f;

    /** The glyph of each arrow, by component name; angles turn clockwise on the screen. */
    struct ArrowGlyph
    {
        const char* name;
        const char* glyph;
        // Rotation in radians about the button centre; zero skips the transform.
        float turn;
        // Placement inside the inset glyph box, applied before rotation.
        juce::Justification justification;
    };

    // "down" is set at the top before its half turn, so it ends up low in the button.
    const ArrowGlyph arrowGlyphs[] =
    {
        { "max",   "H", 3.1415927f, juce::Justification::centred },
        { "up",    "J", 0.0f,       juce::Justification::centred },
        { "c",     "s", 0.0f,       juce::Justification::centred },
        { "down",  "J", 3.1415927f, juce::Justification::centredTop },
        { "min",   "H", 0.0f,       juce::Justification::centred },
        { "left",  "J", 4.712389f,  juce::Justification::centred },
        { "right", "J", 1.5707964f, juce::Justification::centred },
    };

    // Linear search with an exact, case-sensitive name match. The first match wins, and an unknown
    // name returns nullptr.
    const ArrowGlyph* findGlyph (const juce::String& name)
    {
        for (const auto& arrow : arrowGlyphs)
            if (name == arrow.name)
                return &arrow;

        return nullptr;
    }
}

KvZENTRA_CLAF_SetAllKnobButton::~KvZENTRA_CLAF_SetAllKnobButton() = default;

void KvZENTRA_CLAF_SetAllKnobButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                           const juce::Colour&, bool isMouseOver, bool)
{
    if (isMouseOver)
    {
        g.setColour (juce::Colour (hoverFrameColour));
        g.drawRect (button.getLocalBounds().toFloat(), 1.0f);
    }
}

void KvZENTRA_CLAF_SetAllKnobButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // Font height is truncated to whole pixels: a 25 pixel button gives 22.
    const auto font = makeFont ("Arrows2", (float) (int) ((float) h * fontHeightFraction));

    g.setFont (font);
    g.setColour (juce::Colour (button.isMouseButtonDown() ? heldGlyphColour : glyphColour));

    // Nothing is drawn when the caption box for this button at this font height reports no room.
    // This check runs before the name lookup.
    if (! KvButtonTextBox::forButton (button, font.getHeight()).hasRoom())
        return;

    const auto* arrow = findGlyph (button.getName());

    if (arrow == nullptr)
        return;

    // The centre uses integer halves, so on an odd 25 pixel side the glyph turns about 12 and not
    // 12.5.
    if (arrow->turn != 0.0f)
        g.addTransform (juce::AffineTransform::rotation (arrow->turn, (float) (w / 2), (float) (h / 2)));

    // The glyph box is inset 18 percent on each side: 25 by 25 gives dx = dy = 4 and a 17 by 17
    // box.
    const int dx = (int) ((float) w * glyphInsetFraction);
    const int dy = (int) ((float) h * glyphInsetFraction);
    g.drawFittedText (arrow->glyph, dx, dy, juce::jmax (0, w - 2 * dx), juce::jmax (0, h - 2 * dy),
                      arrow->justification, 1, minimumHorizontalScale);
}
