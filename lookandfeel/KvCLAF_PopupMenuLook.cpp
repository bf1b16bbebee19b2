/*
 * Look for popup menus and the closed combo box. Menu item text is drawn through KvFallbackText,
 * and item widths are measured with it too, so sizing matches drawing. The constructor's
 * minimumScale bounds how far item text is squeezed before it is cut short. The combo box's text
 * label is placed left of the arrow button.
 */
#include "KvCLAF_PopupMenuLook.h"
#include "KvFallbackText.h"

namespace
{
    // Separators.
    constexpr int separatorSideInset = 5;
    // Black lines with alpha only, so they darken whatever background lies behind them.
    constexpr juce::uint32 separatorUpperLine = 0x33000000, separatorLowerLine = 0x44000000;

    // Items.
    constexpr float inactiveOpacity = 0.3f;
    constexpr float itemFontOfHeight = 0.65f;
    // Caps the shortcut font at about 1.43 times the item height.
    constexpr float maximumFontOfHeight = 1.0f / 0.7f;
    constexpr float subMenuArrowOfAscent = 0.6f;
    constexpr float textMarginOfWidth = 0.05f, textTopOfHeight = 0.1f;
    constexpr float shortcutFontScale = 0.75f, shortcutHorizontalScale = 0.95f;

    // Section headers.
    constexpr float headerFontOfHeight = 0.7f;
    constexpr int headerLeft = 12, headerSideSpace = 16;

    // Scroll arrows.
    constexpr float scrollArrowHalfWidthOfHeight = 0.3f;
    constexpr juce::uint8 scrollArrowAlpha = 0x7f;

    // Sizes.
    constexpr float popupFontHeight = 17.0f;
    constexpr float menuBarFontOfHeight = 0.7f;
    // A separator is 50 wide, and half the standard item height tall, or 10 when there is no
    // standard height.
    constexpr int separatorWidth = 50, separatorHeightWithoutStandard = 10;
    constexpr float itemHeightOfFont = 1.3f;

    // Closed box.
    constexpr float arrowTip = 0.65f, arrowBase = 0.45f, arrowLeft = 0.3f, arrowRight = 0.7f;
    constexpr float disabledArrowAlpha = 0.3f;
}

// Stored as the lowest horizontal scale that drawFittedLine may apply to item text.
KvCLAF_PopupMenuLook::KvCLAF_PopupMenuLook (float minimumScale)
    : minimumItemTextScale (minimumScale)
{
}

void KvCLAF_PopupMenuLook::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // A plain fill: no outline on any platform.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void KvCLAF_PopupMenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                              bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    const auto w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        juce::Rectangle<int> r (separatorSideInset, 0, juce::jmax (w - 2 * separatorSideInset, 0), h);
        // Puts the two lines at the middle: with h = 10, four rows are skipped and the lines fall
        // on rows 4 and 5.
        r.removeFromTop (h / 2 - 1);
        g.setColour (juce::Colour (separatorUpperLine));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (separatorLowerLine));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // The item is drawn inside a 1-pixel border; jmax keeps the size at zero or more on tiny
    // items.
    const auto rw = juce::jmax (w - 2, 0), rh = juce::jmax (h - 2, 0);
    const juce::Rectangle<int> r (1, 1, rw, rh);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // A caller's textColourToUse replaces the menu text colour only when the item is not
        // highlighted.
        g.setColour (textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId));
    }

    // Ticked items draw no mark: the selection shows only as full opacity.
    if (! isActive && ! isTicked)
        g.setOpacity (inactiveOpacity);

    // Starts from getPopupMenuFont (17) and caps it: an item of h = 10 brings it down to about
    // 14.3.
    auto shortcutFont = getPopupMenuFont();
    if (shortcutFont.getHeight() > (float) h * maximumFontOfHeight)
        shortcutFont.setHeight ((float) h * maximumFontOfHeight);

    // An icon column is always reserved, even with no icon, at 5/4 of the row height capped at the
    // row width: with rh = 20 it is 25 wide.
    const auto iconWidth = juce::jmin (rh * 5 / 4, rw);
    auto remaining = rw - iconWidth;

    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (1, 1, iconWidth, rh).reduced (3).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    if (hasSubMenu)
    {
        // The arrow's size comes from the popup font's ascent, not from the item height.
        const auto a = subMenuArrowOfAscent * getPopupMenuFont().getAscent();
        const auto arrowWidth = juce::jmin ((int) a, remaining);
        // The arrow is placed flush with the right edge of the inner area.
        const auto ax = (float) (1 + rw - arrowWidth);
        const auto cy = (float) (1 + rh / 2);
        juce::Path arrow;
        arrow.addTriangle (ax, cy - a * 0.5f, ax, cy + a * 0.5f, ax + 0.6f * a, cy);
        g.fillPath (arrow);
        remaining -= arrowWidth;
    }

    // The right margin is 5% of the item width, limited to the space that is left.
    const auto margin = juce::jmin ((int) (textMarginOfWidth * (float) w), remaining);
    const auto top = (int) (textTopOfHeight * (float) rh);
    const juce::Rectangle<int> textBox (1 + iconWidth, top, remaining - margin, rh - top);

    // The item font is 65% of the item height, apart from the capped shortcut font.
    g.setFont (makeFont ("Robot Medium", itemFontOfHeight * (float) h));
    KvFallbackText::drawFittedLine (g, text, textBox, juce::Justification::centredLeft, minimumItemTextScale);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f = shortcutFont;
        f.setHeight (f.getHeight() * shortcutFontScale);
        f.setHorizontalScale (shortcutHorizontalScale);
        g.setFont (f);
        // The shortcut is right-justified in the same box as the item text.
        g.drawText (shortcutKeyText, textBox, juce::Justification::centredRight, true);
    }
}

void KvCLAF_PopupMenuLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                       const juce::String& sectionName)
{
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The header font is 70% of the area height, in bold italic.
    g.setFont (juce::Font ("Robot Medium", headerFontOfHeight * (float) area.getHeight(), juce::Font::bold | juce::Font::italic));
    // Indented 12 pixels, 16 narrower than the area, and set on the bottom-left.
    g.drawFittedText (sectionName, headerLeft, 0, area.getWidth() - headerSideSpace, area.getHeight(),
                      juce::Justification::bottomLeft, 1);
}

juce::Font KvCLAF_PopupMenuLook::getPopupMenuFont()
{
    // A 17-pixel font in the default typeface, used for shortcut text and for item sizing.
    return juce::Font (popupFontHeight);
}

void KvCLAF_PopupMenuLook::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto w = (float) width, h = (float) height;
    const auto background = findColour (juce::PopupMenu::backgroundColourId);

    // The gradient runs from opaque background at mid-height to transparent at the far edge,
    // fading the arrow strip into the items beyond it.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, 0.5f * h,
                                             background.withAlpha (0.0f), 0.0f, isScrollUpArrow ? h : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    // The up arrow has its base at 0.6 of the height and its tip at 0.3; the down arrow is the
    // reverse.
    const auto y1 = isScrollUpArrow ? 0.6f * h : 0.3f * h;
    const auto y2 = isScrollUpArrow ? 0.3f * h : 0.6f * h;
    const auto halfWidth = scrollArrowHalfWidthOfHeight * h;
    juce::Path arrow;
    arrow.addTriangle (0.5f * w - halfWidth, y1, 0.5f * w + halfWidth, y1, 0.5f * w, y2);
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (scrollArrowAlpha));
    g.fillPath (arrow);
}

void KvCLAF_PopupMenuLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                      int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        // A standard height of 24 gives a 12-pixel separator.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : separatorHeightWithoutStandard;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardMenuItemHeight > 0)
    {
        // Shrinks the font so 1.3 times its height fits the standard height: a standard of 20
        // gives about 15.4.
        if (font.getHeight() > (float) standardMenuItemHeight / itemHeightOfFont)
            font.setHeight ((float) standardMenuItemHeight / itemHeightOfFont);

        idealHeight = standardMenuItemHeight;
    }
    else
    {
        // With no standard height the item is 17 × 1.3 = 22.1, rounded to 22.
        idealHeight = juce::roundToInt (font.getHeight() * itemHeightOfFont);
    }

    // The text width rounded up, plus two item heights of padding: text 60.2 wide with height 22
    // gives 61 + 44 = 105.
    idealWidth = (int) std::ceil (KvFallbackText::getStringWidth (font, text)) + 2 * idealHeight;
}

juce::Font KvCLAF_PopupMenuLook::getMenuBarFont (juce::MenuBarComponent& menuBar, int, const juce::String&)
{
    // The menu bar font is 70% of the bar height.
    return juce::Font (menuBarFontOfHeight * (float) menuBar.getHeight());
}

juce::Label* KvCLAF_PopupMenuLook::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label();
}

void KvCLAF_PopupMenuLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth(), h = box.getHeight();
    // The label spans the box from x = 1 to about a box height from the right edge, leaving room
    // for the arrow: w = 120 and h = 24 give a width of 99.
    label.setBounds (1, 1, w + 3 - h, h - 2);
    // Uses the same virtual getComboBoxFont that subclasses override.
    label.setFont (getComboBoxFont (box));
}

void KvCLAF_PopupMenuLook::drawComboBoxArrow (juce::Graphics& g, int buttonX, int buttonY, int buttonW, int buttonH,
                                              juce::ComboBox& box)
{
    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrow;
    // A downward triangle: tip at 65% of the button height, base at 45%, across 30% to 70% of its
    // width.
    arrow.addTriangle (bx + 0.5f * bw, by + arrowTip * bh,
                       bx + arrowRight * bw, by + arrowBase * bh,
                       bx + arrowLeft * bw, by + arrowBase * bh);

    const auto colour = box.findColour (juce::ComboBox::textColourId);
    // A disabled box multiplies the text colour's alpha by 0.3 for the arrow.
    g.setColour (box.isEnabled() ? colour : colour.withMultipliedAlpha (disabledArrowAlpha));
    g.fillPath (arrow);
}
