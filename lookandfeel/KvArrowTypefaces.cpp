#include "KvArrowTypefaces.h"

namespace
{
    // Both faces share the line box: ascent 0.75, descent 0.25 of the font height.
    constexpr float faceAscent = 0.75f;

    struct TriangleGlyph
    {
        juce::juce_wchar character;
        float advance;
        float x1, y1, x2, y2, x3, y3;
    };

    // "Arrows": the preset arrows of the top bar, 0.056..0.245 across, 0.175..0.553 above the baseline.
    constexpr TriangleGlyph arrowsGlyphs[] =
    {
        { 'Q', 0.293f, 0.056f, -0.553f, 0.245f, -0.364f, 0.056f, -0.175f },
        { 'R', 0.293f, 0.245f, -0.553f, 0.056f, -0.364f, 0.245f, -0.175f },
    };

    // "Arrows2": the set-all arrows. The bar and meeting arrows are centred in the line box
    // (0.25 above the baseline), so they sit in the middle of a vertically centred text area.
    // The plain arrow stands high in it: drawn centred it sits above the middle ("up"), and
    // set at the top of a smaller area and turned half round it ends below it ("down").
    constexpr float arrows2Advance = 0.8f;
    constexpr float arrows2Left = 0.1f, arrows2Right = 0.7f, arrows2Mid = 0.4f;
    constexpr float arrows2Top = -0.55f, arrows2Bottom = 0.05f;
    constexpr float plainArrowTop = -0.71f, plainArrowBottom = -0.11f;
    constexpr float barHeight = 0.1f, barGap = 0.07f;
    constexpr float stemHalfWidth = 0.045f, stemLength = 0.15f, headHalfWidth = 0.2f, headLength = 0.13f;

    void addTriangle (juce::Path& p, float x1, float y1, float x2, float y2, float x3, float y3)
    {
        p.addTriangle (x1, y1, x2, y2, x3, y3);
    }

    juce::Path makeArrowUp()
    {
        juce::Path p;
        addTriangle (p, arrows2Mid, plainArrowTop, arrows2Right, plainArrowBottom, arrows2Left, plainArrowBottom);
        return p;
    }

    juce::Path makeArrowDownOntoBar()
    {
        juce::Path p;
        const auto barTop = arrows2Bottom - barHeight;
        addTriangle (p, arrows2Left, arrows2Top, arrows2Right, arrows2Top, arrows2Mid, barTop - barGap);
        p.addRectangle (arrows2Left, barTop, arrows2Right - arrows2Left, barHeight);
        return p;
    }

    juce::Path makeArrowsMeeting()
    {
        juce::Path p;
        const auto upperHeadBase = arrows2Top + stemLength;
        const auto lowerHeadBase = arrows2Bottom - stemLength;

        p.addRectangle (arrows2Mid - stemHalfWidth, arrows2Top, 2.0f * stemHalfWidth, stemLength);
        addTriangle (p, arrows2Mid - headHalfWidth, upperHeadBase, arrows2Mid + headHalfWidth, upperHeadBase,
                     arrows2Mid, upperHeadBase + headLength);

        p.addRectangle (arrows2Mid - stemHalfWidth, lowerHeadBase, 2.0f * stemHalfWidth, stemLength);
        addTriangle (p, arrows2Mid - headHalfWidth, lowerHeadBase, arrows2Mid + headHalfWidth, lowerHeadBase,
                     arrows2Mid, lowerHeadBase - headLength);
        return p;
    }

    juce::ReferenceCountedObjectPtr<juce::CustomTypeface> makeEmptyFace (const juce::String& family, float spaceWidth)
    {
        juce::ReferenceCountedObjectPtr<juce::CustomTypeface> face (new juce::CustomTypeface());
        face->setCharacteristics (family, "Regular", faceAscent, ' ');
        face->addGlyph (' ', juce::Path(), spaceWidth);
        return face;
    }
}

juce::Typeface::Ptr KvArrowTypefaces::createArrows()
{
    auto face = makeEmptyFace ("Arrows", arrowsGlyphs[0].advance);

    for (const auto& g : arrowsGlyphs)
    {
        juce::Path p;
        addTriangle (p, g.x1, g.y1, g.x2, g.y2, g.x3, g.y3);
        face->addGlyph (g.character, p, g.advance);
    }

    return face;
}

juce::Typeface::Ptr KvArrowTypefaces::createArrows2()
{
    auto face = makeEmptyFace ("Arrows2", arrows2Advance);
    face->addGlyph ('J', makeArrowUp(), arrows2Advance);
    face->addGlyph ('H', makeArrowDownOntoBar(), arrows2Advance);
    face->addGlyph ('s', makeArrowsMeeting(), arrows2Advance);
    return face;
}
