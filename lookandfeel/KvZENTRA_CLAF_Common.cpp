/*
 * Builds the base look shared by the window's looks and the helpers they draw with. The
 * constructor lays the colour table over the inherited defaults, then derives the scroll-bar thumb
 * colour. getTypefaceForFont sends every typeface lookup to the embedded faces by name. makeFont
 * builds bold fonts by name and height, and drawIndentedButtonText keeps the standard text-button
 * margins so each look can choose its own font without losing that layout.
 */
#include "KvZENTRA_CLAF_Common.h"
#include "KvColourSettings.h"
#include "KvEmbeddedTypefaces.h"

namespace
{
    // Set on top of the V3 defaults, in this order.
    const KvColourSetting baseColours[] =
    {
        { juce::TreeView::selectedItemBackgroundColourId,  0x301111ee },
        { juce::TextButton::buttonColourId,                0xffeeeeff },
        { juce::TextButton::buttonOnColourId,              0xff000000 },
        { juce::ComboBox::buttonColourId,                  0xffeeeeff },
        { juce::TextEditor::outlineColourId,               0x00000000 },
        { juce::TabbedButtonBar::tabOutlineColourId,       0x66000000 },
        { juce::TabbedComponent::outlineColourId,          0x66000000 },
        { juce::Slider::trackColourId,                     0xbbffffff },
        { juce::Slider::thumbColourId,                     0xffddddff },
        { juce::BubbleComponent::backgroundColourId,       0xeeeeeedd },
    };

    // Scroll-bar thumbs: the colour that contrasts with the grey window parts, kept faint.
    constexpr juce::uint32 scrollBarGrey = 0xffcccccc;
    constexpr juce::uint8 scrollBarThumbAlpha = 0x21;

    // JUCE's standard text-button indents.
    constexpr int maxVerticalIndent = 4;
    constexpr float verticalIndentFraction = 0.3f;
    constexpr float indentFontFraction = 0.6f;
    constexpr float minimumHorizontalScale = 0.5f;
}

KvZENTRA_CLAF_Common::KvZENTRA_CLAF_Common()
{
    applyColourSettings (*this, baseColours);

    // The thumb colour is derived rather than listed: the contrasting colour of the light grey,
    // made faint with a low alpha.
    setColour (juce::ScrollBar::thumbColourId,
               juce::Colour (scrollBarGrey).contrasting().withAlpha (scrollBarThumbAlpha));
}

KvZENTRA_CLAF_Common::~KvZENTRA_CLAF_Common() = default;

juce::Typeface::Ptr KvZENTRA_CLAF_Common::getTypefaceForFont (const juce::Font& font)
{
    return KvEmbeddedTypefaces::getTypefaceFor (font.getTypefaceName());
}

juce::Font KvZENTRA_CLAF_Common::makeFont (const juce::String& typefaceName, float height)
{
    return juce::Font (typefaceName, height, juce::Font::bold);
}

void KvZENTRA_CLAF_Common::drawIndentedButtonText (juce::Graphics& g, juce::TextButton& button,
                                                   const juce::Font& indentFont, const juce::Font& textFont,
                                                   juce::Justification justification)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    const auto yIndent = juce::jmin (maxVerticalIndent, juce::roundToInt ((float) h * verticalIndentFraction));
    const auto cornerSize = juce::jmin (w, h) / 2;
    const auto fontHeight = juce::roundToInt (indentFont.getHeight() * indentFontFraction);
    // An edge joined to a neighbouring button gets a quarter of the corner size instead of half. A
    // 100×24 button with a 20-pixel font gives cornerSize 12 and fontHeight 12, so each free
    // side's indent is min(12, 8) = 8, and the text box is 84×16 at (8, 4).
    const auto leftIndent  = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft()  ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = w - leftIndent - rightIndent;

    // A button too narrow for both indents draws no text instead of fitting it into a zero or
    // negative width.
    if (textWidth <= 0)
        return;

    g.setFont (textFont);
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, h - yIndent * 2,
                      justification, 1, minimumHorizontalScale);
}
