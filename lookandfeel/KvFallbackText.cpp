/*
 * Splits text into runs wherever the font's typeface lacks glyphs, finds system faces for the
 * missing characters, and then draws or measures those runs. drawFittedLine, getStringWidth,
 * withFallbackFonts and drawAlertBox each call splitIntoRuns. Whenever the result is a single run
 * in the original font, the text goes back to JUCE's own drawing, so covered text takes JUCE's
 * usual path. Only mixed-font text is laid out here, glyph by glyph, with squeezing and ellipsis
 * cutting done on the arrangement.
 */
#include "KvFallbackText.h"
#include "KvEmbeddedTypefaces.h"
#include "KvSystemFontFallback.h"
#include "KvTextCharacters.h"

namespace
{
    const char* const ellipsis = "...";

    // What JUCE's alert window lays out around the text (juce_AlertWindow.cpp, LookAndFeel_V2::drawAlertBox).
    const char* const alertTitleGap = "\n\n";
    const char* const alertDescriptionGap = ". ";
    constexpr int alertIconColumnWidth = 80;

    using Run = KvFallbackText::Run;

    // Only height and horizontal scale are copied from the original font; its other settings are
    // not carried over to the fallback font.
    juce::Font fallbackFont (const juce::Typeface::Ptr& face, const juce::Font& like)
    {
        juce::Font f (face);
        f.setHeight (like.getHeight());
        f.setHorizontalScale (like.getHorizontalScale());
        return f;
    }

    bool isPlain (const std::vector<Run>& runs, const juce::Font& font)
    {
        // Zero runs, or a single run in exactly the given font, means JUCE can draw the text
        // unaided.
        return runs.size() <= 1 && (runs.empty() || runs.front().font == font);
    }

    /** The runs on one line from x = 0, on a baseline at y = 0. */
    juce::GlyphArrangement arrange (const std::vector<Run>& runs, const KvTextCharacters& text)
    {
        juce::GlyphArrangement line;
        float x = 0.0f;

        for (const auto& run : runs)
        {
            const auto part = text.substring (run.characters);
            line.addLineOfText (run.font, part, x, 0.0f);
            // Each run starts where the previous run's width ended, so the runs sit end to end.
            x += run.font.getStringWidthFloat (part);
        }

        return line;
    }

    float lineWidth (juce::GlyphArrangement& line)
    {
        const auto n = line.getNumGlyphs();
        // Measured from the first glyph's left edge to the last glyph's right edge; an empty
        // arrangement measures zero.
        return n == 0 ? 0.0f : line.getGlyph (n - 1).getRight() - line.getGlyph (0).getLeft();
    }

    /** Squeezed to the smallest scale and still too wide: glyphs go from the end until an ellipsis fits. */
    void cutWithEllipsis (juce::GlyphArrangement& line, const juce::Font& font, float width, float scale)
    {
        juce::GlyphArrangement dots;
        dots.addLineOfText (font, ellipsis, 0.0f, 0.0f);
        // The dots take the same squeeze as the line, so their width matches what is drawn.
        dots.stretchRangeOfGlyphs (0, dots.getNumGlyphs(), scale);
        const auto dotsWidth = lineWidth (dots);
        const auto left = line.getNumGlyphs() > 0 ? line.getGlyph (0).getLeft() : 0.0f;

        auto n = line.getNumGlyphs();
        // Glyphs are dropped while the last one plus the dots would pass the width, and trailing
        // blanks are dropped too so that no space comes before the dots.
        while (n > 0 && (line.getGlyph (n - 1).getRight() - left + dotsWidth > width || line.getGlyph (n - 1).isWhitespace()))
            --n;

        line.removeRangeOfGlyphs (n, -1);
        const auto end = n > 0 ? line.getGlyph (n - 1).getRight() : left;
        // The dots were laid out from x = 0, so shifting them by end places them right after the
        // last kept glyph, or at the line's left edge when no glyph remains.
        dots.moveRangeOfGlyphs (0, -1, end, 0.0f);
        line.addGlyphArrangement (dots);
    }
}

bool KvFallbackText::lacksGlyph (juce::Typeface& face, juce::juce_wchar c)
{
    return KvEmbeddedTypefaces::lacksGlyph (face, c);
}

std::vector<Run> KvFallbackText::splitIntoRuns (const juce::Font& font, const juce::String& text)
{
    return splitIntoRuns (font, KvTextCharacters (text));
}

std::vector<Run> KvFallbackText::splitIntoRuns (const juce::Font& font, const KvTextCharacters& text)
{
    std::vector<Run> runs;
    const auto length = text.size();
    // Empty text gives no runs, which isPlain treats as plain.
    if (length == 0)
        return runs;

    auto face = font.getTypefacePtr();
    juce::Array<int> missingAt;
    juce::Array<juce::juce_wchar> missing;

    // A font with no typeface pointer is not checked, so every character stays in that font.
    if (face != nullptr)
        for (int i = 0; i < length; ++i)
            if (lacksGlyph (*face, text[i]))
            {
                missingAt.add (i);
                missing.add (text[i]);
            }

    if (missing.isEmpty())
        return { { { 0, length }, font } };

    // The result is read as one entry per missing character, in the same order; a null entry
    // leaves that character in the given font.
    const auto faces = KvSystemFontFallback::findTypefacesFor (missing);

    // Everything but the characters a system face was found for stays in the given font.
    std::vector<juce::Typeface::Ptr> faceAt ((size_t) length);
    for (int k = 0; k < missingAt.size(); ++k)
        faceAt[(size_t) missingAt[k]] = faces[k];

    // Neighbouring characters with the same face merge. With "Ab" covered and the next two
    // characters both found in system face F, the runs are [0,2) in the font and [2,4) in F.
    for (int i = 0; i < length; ++i)
    {
        const auto& charFace = faceAt[(size_t) i];
        const auto sameAsLast = ! runs.empty()
                                  && (charFace == nullptr ? runs.back().font == font
                                                          : runs.back().font.getTypefacePtr() == charFace);

        if (sameAsLast)
            runs.back().characters.setEnd (i + 1);
        else
            runs.push_back ({ { i, i + 1 }, charFace == nullptr ? font : fallbackFont (charFace, font) });
    }

    return runs;
}

float KvFallbackText::getStringWidth (const juce::Font& font, const juce::String& text)
{
    const KvTextCharacters characters (text);
    float width = 0.0f;
    for (const auto& run : splitIntoRuns (font, characters))
        width += run.font.getStringWidthFloat (characters.substring (run.characters));
    return width;
}

void KvFallbackText::drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                     juce::Justification justification, float minimumHorizontalScale)
{
    const auto font = g.getCurrentFont();
    // Runs are computed on the trimmed text, while the plain branch passes the untrimmed text
    // because drawFittedText trims it itself.
    const KvTextCharacters trimmed (text.trim());   // as drawFittedText does
    const auto runs = splitIntoRuns (font, trimmed);

    if (isPlain (runs, font))
    {
        g.drawFittedText (text, area, justification, 1, minimumHorizontalScale);
        return;
    }

    if (area.isEmpty())
        return;

    auto line = arrange (runs, trimmed);
    const auto n = line.getNumGlyphs();
    const auto width = (float) area.getWidth();
    const auto natural = lineWidth (line);

    // Take a natural width of 200 and a minimum scale of 0.5. A 150-pixel area passes 100 < 150
    // and gets scale 0.75. An 80-pixel area fails 100 < 80, so the line is squeezed to 0.5 and
    // then cut.
    if (natural > width)
    {
        if (natural * minimumHorizontalScale < width)
        {
            line.stretchRangeOfGlyphs (0, n, width / natural);
        }
        else
        {
            const auto scale = juce::jmax (minimumHorizontalScale, 0.0f);
            line.stretchRangeOfGlyphs (0, n, scale);
            cutWithEllipsis (line, font, width, scale);
        }
    }

    // The arrangement sits on a baseline at y = 0, and justifying moves it into the area.
    line.justifyGlyphs (0, line.getNumGlyphs(), (float) area.getX(), (float) area.getY(),
                        width, (float) area.getHeight(), justification);
    line.draw (g);
}

juce::AttributedString KvFallbackText::withFallbackFonts (const juce::AttributedString& source)
{
    juce::AttributedString result;
    result.setJustification (source.getJustification());
    result.setWordWrap (source.getWordWrap());
    result.setReadingDirection (source.getReadingDirection());
    result.setLineSpacing (source.getLineSpacing());

    const auto& text = source.getText();

    // Only each attribute's font and colour carry over; its range is rebuilt by appending the runs
    // in order.
    for (int i = 0; i < source.getNumAttributes(); ++i)
    {
        const auto& attribute = source.getAttribute (i);
        const KvTextCharacters part (text.substring (attribute.range.getStart(), attribute.range.getEnd()));

        for (const auto& run : splitIntoRuns (attribute.font, part))
            result.append (part.substring (run.characters), run.font, attribute.colour);
    }

    return result;
}

void KvFallbackText::drawAlertBox (juce::LookAndFeel_V2& look, juce::Graphics& g, juce::AlertWindow& alert,
                                   const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // JUCE 7.0.5 keeps the message to itself but describes the window as "<title>. <message>".
    const auto title = alert.getName();
    const auto description = alert.getDescription();
    // When the description does not start with the title followed by ". ", the message cannot be
    // recovered, and the box is drawn unchanged.
    const auto described = description.startsWith (title + alertDescriptionGap);
    const auto shownMessage = description.substring ((title + alertDescriptionGap).length());

    // The window's own text, as the window puts it together (AlertWindow::updateLayout).
    const auto titleFont = look.getAlertWindowTitleFont();
    const auto messageFont = look.getAlertWindowMessageFont();
    // The message follows the title after two line breaks, matching the window's own text.
    const auto message = shownMessage.isNotEmpty() ? alertTitleGap + shownMessage : juce::String();

    if (! described
        || (isPlain (splitIntoRuns (titleFont, title), titleFont) && isPlain (splitIntoRuns (messageFont, message), messageFont)))
    {
        // The qualified call is non-virtual, so V2's drawing runs even when the look overrides
        // drawAlertBox.
        look.juce::LookAndFeel_V2::drawAlertBox (g, alert, textArea, textLayout);
        return;
    }

    const auto hasIcon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;

    juce::AttributedString text;
    if (title.isNotEmpty())
        text.append (title, titleFont);
    if (message.isNotEmpty())
        text.append (message, messageFont);
    text.setColour (alert.findColour (juce::AlertWindow::textColourId));
    text.setJustification (hasIcon ? juce::Justification::topLeft : juce::Justification::centredTop);

    // Wider glyphs than the boxes the window measured: the whole text column is theirs to use.
    juce::TextLayout layout;
    // The icon column's width is taken off when an icon is shown, and balanced line lengths spread
    // the lines across the width that remains.
    layout.createLayoutWithBalancedLineLengths (withFallbackFonts (text),
                                                (float) (textArea.getWidth() - (hasIcon ? alertIconColumnWidth : 0)));
    look.juce::LookAndFeel_V2::drawAlertBox (g, alert, textArea, layout);
}
