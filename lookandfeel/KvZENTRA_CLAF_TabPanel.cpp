/*
 * Draws the tabs of a tabbed button bar. drawTabButton builds each tab's outline with V2's
 * trapezoid and moves it onto the button's active area. It then casts a drop shadow under that
 * outline, fills and strokes it through fillTabButtonShape, and draws the caption last through
 * drawTabButtonText. The front tab is filled with its own tab colour and gets the thicker outline;
 * every other tab gets one fixed fill. Captions are rotated on side-mounted bars, and their colour
 * comes from this look's table. The bar background is left undrawn.
 */
#include "KvZENTRA_CLAF_TabPanel.h"

namespace
{
    constexpr juce::uint32 backTabColour = 0xff656565;
    constexpr juce::uint8 shadowAlpha = 0xe6;
    constexpr int shadowRadius = 2;
    constexpr float frontOutlineWidth = 1.0f;
    constexpr float backOutlineWidth = 0.5f;
    constexpr float fontHeightFraction = 0.52f;
    constexpr float minimumHorizontalScale = 0.5f;
    constexpr float disabledOutlineAlpha = 0.5f;
    constexpr float disabledTextAlpha = 0.3f;
    constexpr float restingTextAlpha = 0.8f;
    // The caption may wrap onto one line per 12 pixels of depth, with at least one line. A depth
    // of 30 allows 2 lines, and a depth of 11 allows 1.
    constexpr int depthPerTextLine = 12;
}

KvZENTRA_CLAF_TabPanel::~KvZENTRA_CLAF_TabPanel() = default;

void KvZENTRA_CLAF_TabPanel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g,
                                            bool isMouseOver, bool isMouseDown)
{
    juce::Path tabShape;
    createTabButtonShape (button, tabShape, isMouseOver, isMouseDown);

    const auto activeArea = button.getActiveArea();
    // The outline is built from the origin, so it is shifted to the active area's corner before
    // the shadow, fill and stroke use it.
    tabShape.applyTransform (juce::AffineTransform::translation ((float) activeArea.getX(),
                                                                 (float) activeArea.getY()));

    // The shadow goes first so the fill covers the part under the tab and only the fringe shows.
    // It is offset one pixel downward.
    juce::DropShadow (juce::Colours::black.withAlpha (shadowAlpha), shadowRadius, { 0, 1 }).drawForPath (g, tabShape);

    fillTabButtonShape (button, g, tabShape, isMouseOver, isMouseDown);
    drawTabButtonText (button, g, isMouseOver, isMouseDown);
}

void KvZENTRA_CLAF_TabPanel::createTabButtonShape (juce::TabBarButton& button, juce::Path& path,
                                                   bool isMouseOver, bool isMouseDown)
{
    // V2's flanged trapezoid; with V3's overlap of -1 each tab widens by a pixel per side.
    LookAndFeel_V2::createTabButtonShape (button, path, isMouseOver, isMouseDown);
}

void KvZENTRA_CLAF_TabPanel::fillTabButtonShape (juce::TabBarButton& button, juce::Graphics& g,
                                                 const juce::Path& path, bool, bool)
{
    const bool isFrontTab = button.isFrontTab();

    g.setColour (isFrontTab ? button.getTabBackgroundColour() : juce::Colour (backTabColour));
    g.fillPath (path);

    // The outline colour is looked up on the button. A disabled tab gets half its alpha.
    g.setColour (button.findColour (isFrontTab ? juce::TabbedButtonBar::frontOutlineColourId
                                               : juce::TabbedButtonBar::tabOutlineColourId, false)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledOutlineAlpha));
    g.strokePath (path, juce::PathStrokeType (isFrontTab ? frontOutlineWidth : backOutlineWidth));
}

void KvZENTRA_CLAF_TabPanel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g,
                                                bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();
    auto length = area.getWidth();
    auto depth = area.getHeight();

    // On a vertical bar, the text runs along the tab's height. For example, a 24×80 area on a left
    // bar gives length 80 and depth 24, so the font is 0.52 × 24 ≈ 12.5 high.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    auto font = makeFont ("Robot Bold", fontHeightFraction * depth);
    // The underline shows that the tab button holds keyboard focus.
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AffineTransform t;

    switch (button.getTabbedButtonBar().getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // A quarter turn anticlockwise makes the text read bottom to top. The origin moves to
            // the area's bottom-left corner, so drawing at 0,0 starts there.
            t = t.rotated (juce::MathConstants<float>::pi * -0.5f).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            // A quarter turn clockwise makes the text read top to bottom, from the area's
            // top-right corner.
            t = t.rotated (juce::MathConstants<float>::pi * 0.5f).translated (area.getRight(), area.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            t = t.translated (area.getX(), area.getY());
            break;
    }

    // Text colours are this look's own; a colour set on the button only says that one is wanted.
    juce::Colour colour;

    // A front tab uses this look's front text colour when either the button or this look has one
    // specified. Otherwise, either having a tab text colour picks this look's tab text colour.
    // Failing both, the text contrasts with the tab background.
    if (button.isFrontTab() && (button.isColourSpecified (juce::TabbedButtonBar::frontTextColourId)
                                  || isColourSpecified (juce::TabbedButtonBar::frontTextColourId)))
        colour = findColour (juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified (juce::TabbedButtonBar::tabTextColourId)
               || isColourSpecified (juce::TabbedButtonBar::tabTextColourId))
        colour = findColour (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();

    // An enabled tab is full strength under the mouse and 0.8 at rest. A disabled tab is 0.3
    // whatever the mouse does.
    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : restingTextAlpha)
                                           : disabledTextAlpha;

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    // The rotation or shift is applied to the context, so the text is laid out in a plain length ×
    // depth box at 0,0.
    g.addTransform (t);

    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth,
                      juce::Justification::centred, juce::jmax (1, ((int) depth) / depthPerTextLine),
                      minimumHorizontalScale);
}

// Nothing is drawn, so whatever lies behind the bar shows between the tabs.
void KvZENTRA_CLAF_TabPanel::drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&)
{
    // Transparent: the panel behind the bar shows through.
}

void KvZENTRA_CLAF_TabPanel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g,
                                                           int w, int h)
{
    // V2's soft shadow and edge line, not V3's flat frame.
    LookAndFeel_V2::drawTabAreaBehindFrontButton (bar, g, w, h);
}
