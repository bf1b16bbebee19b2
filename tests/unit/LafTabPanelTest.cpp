/*
 * Paints a JUCE TabbedComponent with two tabs along the bottom through the tab panel look. It
 * checks the tab faces, the names' font, colour and alpha, disabled dimming, the shadow at the
 * content edge and the squeezing of long names. TabFixture owns both the look and the component.
 * The look is declared first, so it is destroyed after the component, and the destructor detaches
 * it even earlier. Glyphs are assigned to a tab by where their origin falls in that tab's
 * rectangle.
 */
#include "LafTestSupport.h"
#include "lookandfeel/KvZENTRA_CLAF_TabPanel.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    // Used both as the outline colour and as each tab's own colour, so the front tab's face shows
    // it.
    constexpr juce::uint32 tabColour = 0xffd1d1d1;

    /** The mode panel's tab component as far as the look sees it: two tabs at the bottom. */
    struct TabFixture
    {
        TabFixture (int width, int height, int depth, const juce::String& firstName = "SEQ Settings")
        {
            look.setColour (juce::TabbedComponent::outlineColourId, juce::Colour (tabColour));
            look.setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colour (0xff252525));
            look.setColour (juce::TabbedButtonBar::tabTextColourId, juce::Colour (0xffc0c0c0));

            tabs.setLookAndFeel (&look);
            tabs.setTabBarDepth (depth);
            tabs.addTab (firstName, juce::Colour (tabColour), nullptr, false);
            tabs.addTab ("Midi", juce::Colour (tabColour), nullptr, false);
            tabs.setSize (width, height);
        }

        ~TabFixture() { tabs.setLookAndFeel (nullptr); }

        juce::TabBarButton& button (int index) { return *tabs.getTabbedButtonBar().getTabButton (index); }

        /** A button's rectangle in the tab component. */
        juce::Rectangle<int> area (int index)
        {
            // Tab button bounds are relative to the bar, so the bar's position is added to get
            // component coordinates.
            return button (index).getBounds() + tabs.getTabbedButtonBar().getPosition();
        }

        /** The glyphs drawn inside a tab. */
        std::vector<DrawnGlyph> glyphsIn (const Painting& p, int index)
        {
            std::vector<DrawnGlyph> inside;
            for (const auto& g : p.glyphs)
                if (area (index).toFloat().contains (g.transform.getTranslationX(), g.transform.getTranslationY() - 1.0f))
                    inside.push_back (g);
            return inside;
        }

        KvZENTRA_CLAF_TabPanel look;
        juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtBottom };
    };
}

TEST (LafTabPanel, FrontAndBackTabColoursAndNames)
{
    DefaultLookScope fonts;
    TabFixture f (400, 120, 23);
    auto p = paint (f.tabs);

    const auto front = f.area (0);
    const auto back = f.area (1);
    // The front tab shows tabColour, while the back tab gets a fixed darker face regardless of the
    // colour passed to addTab.
    EXPECT_EQ (p.at (front.getX() + 4, front.getBottom() - 4), tabColour);
    EXPECT_EQ (p.at (back.getX() + 4, back.getBottom() - 4), 0xff656565u);

    const auto frontGlyphs = f.glyphsIn (p, 0);
    const auto backGlyphs = f.glyphsIn (p, 1);
    // glyphsOf drops blanks, so only the glyph count is compared; 11.96 equals 0.52 of the
    // 23-pixel bar depth.
    ASSERT_EQ ((int) frontGlyphs.size(), glyphsOf (juce::Font ("Robot Bold", 11.96f, juce::Font::bold), "SEQSettings").size());
    // "Midi" gives four glyphs.
    ASSERT_EQ (backGlyphs.size(), 4u);

    for (const auto* list : { &frontGlyphs, &backGlyphs })
        for (const auto& g : *list)
        {
            EXPECT_EQ (g.font.getTypefaceName(), "Robot Bold");
            EXPECT_NEAR (g.font.getHeight(), 11.96f, 1.0e-4f);
            EXPECT_FLOAT_EQ (g.transform.getTranslationY(), list->front().transform.getTranslationY()); // one line
        }

    // At rest, names are drawn with alpha 0xcc over the front and back text colours.
    EXPECT_EQ (frontGlyphs.front().colour.getARGB(), 0xcc252525u);
    EXPECT_EQ (backGlyphs.front().colour.getARGB(), 0xccc0c0c0u);

    // Full alpha while the mouse is over a tab.
    f.button (0).setState (juce::Button::buttonOver);
    EXPECT_EQ (f.glyphsIn (paint (f.tabs), 0).front().colour.getARGB(), 0xff252525u);

    // Switching tabs swaps the colours.
    f.button (0).setState (juce::Button::buttonNormal);
    // The hover state is cleared first so that only the change of tab affects the colours.
    f.tabs.setCurrentTabIndex (1);
    auto switched = paint (f.tabs);
    EXPECT_EQ (switched.at (front.getX() + 4, front.getBottom() - 4), 0xff656565u);
    EXPECT_EQ (f.glyphsIn (switched, 1).front().colour.getARGB(), 0xcc252525u);
}

TEST (LafTabPanel, DisabledWindowDimsNamesOutlinesAndShadow)
{
    DefaultLookScope fonts;
    TabFixture f (400, 120, 23);
    const auto bar = f.tabs.getTabbedButtonBar().getBounds();
    // Three pixels in from the bar's right edge, no tab covers the pixel, so only the shadow and
    // the panel behind it show there.
    const int freeX = bar.getRight() - 3;   // bar area right of both tabs

    auto enabled = paint (f.tabs);
    f.tabs.setEnabled (false);
    auto disabled = paint (f.tabs);

    // Disabling multiplies each name's alpha by 0.3, on top of the rest alpha.
    EXPECT_EQ (f.glyphsIn (disabled, 0).front().colour.getARGB(),
               juce::Colour (0xff252525).withMultipliedAlpha (0.3f).getARGB());
    EXPECT_EQ (f.glyphsIn (disabled, 1).front().colour.getARGB(),
               juce::Colour (0xffc0c0c0).withMultipliedAlpha (0.3f).getARGB());

    // The shadow under the content edge: 0.25 of black enabled, 0.15 disabled, fading over 0.2 of the depth.
    const float ratio = (float) juce::Colour (disabled.at (freeX, bar.getY() + 1)).getAlpha()
                        / (float) juce::Colour (enabled.at (freeX, bar.getY() + 1)).getAlpha();
    // 0.15 over 0.25 gives 0.6; the tolerance absorbs rounding at this low alpha.
    EXPECT_NEAR (ratio, 0.6f, 0.1f);
    // Eight rows down is beyond 0.2 * 23 = 4.6 pixels of shadow.
    EXPECT_EQ (enabled.at (freeX, bar.getY() + 8), 0u);   // beyond the shadow the panel behind shows through
}

TEST (LafTabPanel, NarrowTabsSqueezeNamesToHalfWidthOnOneLine)
{
    DefaultLookScope fonts;
    // The name repeats eight times, far too long for a tab of at most 184 pixels out of 300.
    TabFixture f (300, 120, 23, juce::String::repeatedString ("SEQ Settings ", 8).trim()); // a tab is at most 184 wide
    auto p = paint (f.tabs);

    const auto frontGlyphs = f.glyphsIn (p, 0);
    ASSERT_FALSE (frontGlyphs.empty());
    // The first glyph sits exactly at the 0.5 limit, so the squeeze stops there rather than
    // wrapping the name onto a second line.
    EXPECT_FLOAT_EQ (frontGlyphs.front().font.getHorizontalScale(), 0.5f);

    for (const auto& g : frontGlyphs)
    {
        EXPECT_GE (g.font.getHorizontalScale(), 0.5f - 1.0e-4f);
        EXPECT_FLOAT_EQ (g.transform.getTranslationY(), frontGlyphs.front().transform.getTranslationY());
    }
}
