/*
 * Checks the base look KvZENTRA_CLAF_Common: how it maps font names to embedded typefaces, the
 * colours it starts with, and that each derived look keeps both. Name lookup is exact and
 * case-sensitive. Every other name, JUCE's default sans-serif included, resolves to one any-script
 * face whose Latin glyphs match Robot Bold's. Style flags and height do not change the face
 * returned, and faces are held so that the same pointer comes back after JUCE's own typeface cache
 * has evicted the name. Several tests install a Common look as the default so that plain
 * juce::Font objects resolve through it.
 */
#include "LafTestSupport.h"
#include "lookandfeel/KvZENTRA_CLAF_Common.h"
#include "lookandfeel/KvEmbeddedTypefaces.h"
#include "lookandfeel/KvZENTRA_CLAF_Knob4.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatNormalKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoDepthKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_CtrlSlider.h"
#include "lookandfeel/KvZENTRA_CLAF_KnobWithNameLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_MenuButton.h"
#include "lookandfeel/KvCLAF_UndoRedoButton.h"
#include "lookandfeel/KvCLAF_MidiPanicButton.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatButton2.h"
#include "lookandfeel/KvCLAF_MidiMuteButton.h"
#include "lookandfeel/KvCLAF_MidiLockButton.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatButton.h"
#include "lookandfeel/KvZENTRA_CLAF_ClickButton.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatTabButton.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoRateSyncButton.h"
#include "lookandfeel/KvCLAF_FlatOutlinedButton.h"
#include "lookandfeel/kvCLAF_OnOffSwitch.h"
#include "lookandfeel/KvZENTRA_CLAF_NoteDispLabel2.h"
#include "lookandfeel/KvZENTRA_CLAF_DispLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_NumbBox2.h"
#include "lookandfeel/KvCLAF_CompanyLabel.h"
#include "lookandfeel/KvCLAF_PresetNameLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_BaseMidiNoteLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatDispLabel.h"
#include "lookandfeel/KvCLAF_AlertWindow.h"
#include "lookandfeel/KvCLAF_OutlinedComboBox.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox2.h"
#include "lookandfeel/CustomLookAndFeel_KvComboBox.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    // A new look is made on each call, so equal pointers from two calls show faces are shared
    // across look instances rather than held per look.
    juce::Typeface::Ptr resolve (const juce::Font& font)
    {
        KvZENTRA_CLAF_Common look;
        return look.getTypefaceForFont (font);
    }

    // Glyph outlines are laid out with the baseline at y 0, so ink above the baseline has negative
    // y; the bounds scale with height.
    juce::Rectangle<float> inkOf (const juce::String& typefaceName, const juce::String& text, float height)
    {
        juce::GlyphArrangement glyphs;
        // The typeface is resolved by name through the default look installed when the font is
        // used.
        glyphs.addLineOfText (juce::Font (typefaceName, height, juce::Font::plain), text, 0.0f, 0.0f);
        juce::Path p;
        glyphs.createPath (p);
        return p.getBounds();
    }
}

TEST (LafTypefaces, EveryNameResolvesToItsEmbeddedFace)
{
    struct Row { const char* name; const char* family; const char* style; };
    // Rows are in the order getTypefaceNames returns. The family and style a face reports can
    // differ from the name used to ask for it, since several names map to Roboto Bold.
    const Row rows[] = {
        { "Robot Bold",                "Roboto",              "Bold" },
        { "Robot Medium",              "Roboto",              "Medium" },
        { "Robot Regular",             "Roboto",              "Regular" },
        { "Robot Bold Italic",         "Roboto",              "Bold Italic" },
        { "DSEG7ClassicMini Regular",  "DSEG7 Classic",       "Bold" },
        { "DSEG14ClassicMini Regular", "DSEG14 Classic Mini", "Regular" },
        { "Distant Galaxy",            "Roboto",              "Bold" },
        { "Nevis",                     "League Spartan",      "Bold" },
        { "Arrows",                    "Arrows",              "Regular" },
        { "Arrows2",                   "Arrows2",             "Regular" },
        { "Arrows3",                   "Roboto",              "Bold" },
    };

    // The table must cover every embedded name, so a name added or removed without a matching row
    // fails here.
    ASSERT_EQ (KvEmbeddedTypefaces::getTypefaceNames().size(), (int) std::size (rows));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // &row - rows is the row's index, which ties the row order to the name order.
        EXPECT_EQ (KvEmbeddedTypefaces::getTypefaceNames()[(int) (&row - rows)], row.name);

        // Every name is asked for in bold; StyleAndHeightPlayNoPart shows the flag does not alter
        // the result.
        auto face = resolve (juce::Font (row.name, 14.0f, juce::Font::bold));
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), row.family);
        EXPECT_EQ (face->getStyle(), row.style);
    }
}

TEST (LafTypefaces, UnknownNamesFallBackToRobotoBold)
{
    // Two distinct Roboto faces, so the fallback checks below can tell faces apart by pointer.
    const auto robotoBold = resolve (juce::Font ("Robot Bold", 12.0f, juce::Font::bold));
    const auto robotoMedium = resolve (juce::Font ("Robot Medium", 12.0f, juce::Font::bold));
    ASSERT_NE (robotoBold, robotoMedium);

    // Each entry differs from a known name by case, a missing word, a trailing space or the bare
    // family name, or has no name at all, so none may match.
    const juce::Font fallbacks[] = {
        juce::Font (12.0f),                                 // JUCE's sans-serif placeholder
        juce::Font ("", 12.0f, juce::Font::bold),
        juce::Font ("robot medium", 12.0f, juce::Font::bold),
        juce::Font ("Robot MEDIUM", 12.0f, juce::Font::plain),
        juce::Font ("Robot", 12.0f, juce::Font::bold),
        juce::Font ("Robot Medium ", 12.0f, juce::Font::bold),
        juce::Font ("Roboto", 12.0f, juce::Font::bold),
    };

    // JUCE's own components draw in these: Robot Bold, with what it lacks from a system font.
    const auto anyScript = KvEmbeddedTypefaces::getAnyScriptTypeface();
    ASSERT_NE (anyScript, robotoBold);
    for (const auto& f : fallbacks)
    {
        SCOPED_TRACE (f.getTypefaceName());
        EXPECT_EQ (resolve (f), anyScript);
    }

    // Latin text in it is Robot Bold's, glyph for glyph and place for place.
    juce::Array<int> glyphs, boldGlyphs;
    juce::Array<float> offsets, boldOffsets;
    // The same string goes through both faces: equal glyph numbers and offsets mean identical
    // layout.
    anyScript->getGlyphPositions ("KV-ZENTRA Ag 16", glyphs, offsets);
    robotoBold->getGlyphPositions ("KV-ZENTRA Ag 16", boldGlyphs, boldOffsets);
    EXPECT_EQ (glyphs, boldGlyphs);
    EXPECT_EQ (offsets, boldOffsets);
    EXPECT_EQ (anyScript->getAscent(), robotoBold->getAscent());
    // Outlines are compared glyph by glyph, so a face with the right metrics but other shapes
    // would fail.
    for (auto g : glyphs)
    {
        juce::Path p, bold;
        anyScript->getOutlineForGlyph (g, p);
        robotoBold->getOutlineForGlyph (g, bold);
        EXPECT_TRUE (p == bold) << g;
    }

    // Matched whole: the longer name is not taken for its prefix.
    EXPECT_EQ (resolve (juce::Font ("Robot Bold Italic", 12.0f, juce::Font::bold))->getStyle(), "Bold Italic");
}

TEST (LafTypefaces, StyleAndHeightPlayNoPart)
{
    // Sizes 30, 8 and 12 with plain, bold and bold-italic flags must all return the very same
    // pointer.
    const auto bold = resolve (juce::Font ("Robot Medium", 30.0f, juce::Font::bold));
    EXPECT_EQ (resolve (juce::Font ("Robot Medium", 8.0f, juce::Font::plain)), bold);
    EXPECT_EQ (resolve (juce::Font ("Robot Medium", 12.0f, juce::Font::bold | juce::Font::italic)), bold);
}

TEST (LafTypefaces, FacesOutliveJuceTypefaceCache)
{
    // The window asks for more names than JUCE's cache holds; an evicted name must come
    // back as the same face, not a freshly parsed one.
    KvZENTRA_CLAF_Common defaultLook;
    // With Common installed as the default, juce::Font::getTypefacePtr goes through its lookup.
    ScopedDefaultLook scoped (defaultLook);

    const auto nevis = juce::Font ("Nevis", 20.0f, juce::Font::bold).getTypefacePtr();

    // Two rounds over the 11 names in 3 styles make 66 lookups; measuring a width forces each face
    // to be resolved.
    for (int round = 0; round < 2; ++round)
        for (auto& name : KvEmbeddedTypefaces::getTypefaceNames())
            for (int style : { (int) juce::Font::plain, (int) juce::Font::bold, juce::Font::bold | juce::Font::italic })
                juce::Font (name, 10.0f, style).getStringWidthFloat ("x");

    EXPECT_EQ (juce::Font ("Nevis", 20.0f, juce::Font::bold).getTypefacePtr(), nevis);
    EXPECT_EQ (juce::Font ("Nevis", 20.0f, juce::Font::bold).getTypefacePtr()->getName(), "League Spartan");
    // A font with no name also resolves to the any-script fallback through the default look.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), KvEmbeddedTypefaces::getAnyScriptTypeface());
}

TEST (LafTypefaces, ArrowGlyphsHaveTheirShapes)
{
    KvZENTRA_CLAF_Common defaultLook;
    ScopedDefaultLook scoped (defaultLook);

    // "Q" and "R": 0.056..0.245 em across, 0.175..0.553 em above the baseline, advance 0.293 em.
    for (auto text : { "Q", "R" })
    {
        SCOPED_TRACE (text);
        // At a height of 1000 one unit is a thousandth of an em, so the em fractions read directly
        // as coordinates, with y negated above the baseline.
        const auto ink = inkOf ("Arrows", text, 1000.0f);
        EXPECT_NEAR (ink.getX(), 56.0f, 1.0f);
        EXPECT_NEAR (ink.getRight(), 245.0f, 1.0f);
        EXPECT_NEAR (ink.getY(), -553.0f, 1.0f);
        EXPECT_NEAR (ink.getBottom(), -175.0f, 1.0f);
        EXPECT_NEAR (juce::Font ("Arrows", 1000.0f, juce::Font::bold).getStringWidthFloat (text), 293.0f, 1.0f);
    }

    // The tip lies at mid-height on the pointing side.
    auto tipOf = [] (const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font ("Arrows", 1000.0f, juce::Font::plain), text, 0.0f, 0.0f);
        juce::Path p;
        glyphs.createPath (p);
        // y -364 is midway between the ink's bottom at -175 and its top at -553, and y -540 lies
        // near the top; x 240 is just inside the right ink edge at 245.
        return std::make_pair (p.contains (240.0f, -364.0f), p.contains (240.0f, -540.0f));
    };
    EXPECT_EQ (tipOf ("Q"), std::make_pair (true, false));   // right-pointing: thin at the right's corners
    EXPECT_EQ (tipOf ("R"), std::make_pair (true, true));    // left-pointing: its base stands on the right

    // "Arrows2": "J" points up (narrow top, wide bottom), "H" has a bar under a downward triangle.
    const auto j = inkOf ("Arrows2", "J", 100.0f);
    const auto h = inkOf ("Arrows2", "H", 100.0f);
    const auto s = inkOf ("Arrows2", "s", 100.0f);
    // Minimum sizes at a height of 100 confirm that each glyph has real ink.
    for (auto r : { j, h, s })
    {
        EXPECT_GT (r.getWidth(), 20.0f);
        EXPECT_GT (r.getHeight(), 40.0f);
    }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font ("Arrows2", 100.0f, juce::Font::plain), "J", 0.0f, 0.0f);
    juce::Path jPath;
    glyphs.createPath (jPath);
    // Two units inside the ink box, the top-left corner is empty and the bottom-left corner is
    // filled: narrow at the top, wide at the bottom.
    EXPECT_FALSE (jPath.contains (j.getX() + 2.0f, j.getY() + 2.0f));
    EXPECT_TRUE (jPath.contains (j.getX() + 2.0f, j.getBottom() - 2.0f));
}

TEST (LafCommon, BaseColoursAndEmptyNoteNames)
{
    KvZENTRA_CLAF_Common look;

    struct Row { int id; juce::uint32 argb; };
    // Each row pairs a colour id with the exact ARGB that findColour must return, alpha included,
    // so 0x00000000 means fully transparent.
    const Row rows[] = {
        { juce::TreeView::selectedItemBackgroundColourId, 0x301111ee },
        { juce::TextButton::buttonColourId,               0xffeeeeff },
        { juce::TextButton::buttonOnColourId,             0xff000000 },
        { juce::ComboBox::buttonColourId,                 0xffeeeeff },
        { juce::TextEditor::outlineColourId,              0x00000000 },
        { juce::TabbedButtonBar::tabOutlineColourId,      0x66000000 },
        { juce::TabbedComponent::outlineColourId,         0x66000000 },
        { juce::Slider::trackColourId,                    0xbbffffff },
        { juce::Slider::thumbColourId,                    0xffddddff },
        { juce::BubbleComponent::backgroundColourId,      0xeeeeeedd },
        { juce::ScrollBar::thumbColourId,                 0x21000000 },
        // Untouched V3 defaults.
        { juce::Label::textColourId,                      0xff000000 },
        { juce::Label::backgroundColourId,                0x00000000 },
        { juce::TextButton::textColourOnId,               0xff000000 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (look.findColour (row.id).getARGB(), row.argb) << std::hex << row.id;

    // The base look carries no note names; of the derived looks only NoteDispLabel2 fills them, as
    // the next test checks.
    EXPECT_TRUE (look.noteNames.isEmpty());
}

namespace
{
    // Pairs a printable name with a factory, so looks of different types fit in one array through
    // their common base.
    struct LookMaker
    {
        const char* name;
        std::function<std::unique_ptr<KvZENTRA_CLAF_Common>()> make;
    };

    template <typename Look>
    LookMaker make (const char* name)
    {
        // This compiles only if Look converts to KvZENTRA_CLAF_Common, which ties every listed
        // look to the base.
        return { name, [] { return std::make_unique<Look>(); } };
    }
}

TEST (LafCommon, EveryLookStartsFromTheBaseColoursAndLookup)
{
    const LookMaker makers[] = {
        make<KvZENTRA_CLAF_Knob4> ("KvZENTRA_CLAF_Knob4"),
        make<KvZENTRA_CLAF_FlatNormalKnob> ("KvZENTRA_CLAF_FlatNormalKnob"),
        make<KvZENTRA_CLAF_LfoDepthKnob> ("KvZENTRA_CLAF_LfoDepthKnob"),
        make<KvZENTRA_CLAF_CtrlSlider> ("KvZENTRA_CLAF_CtrlSlider"),
        make<KvZENTRA_CLAF_KnobWithNameLabel> ("KvZENTRA_CLAF_KnobWithNameLabel"),
        make<KvZENTRA_CLAF_LfoKnob> ("KvZENTRA_CLAF_LfoKnob"),
        make<KvZENTRA_CLAF_MenuButton> ("KvZENTRA_CLAF_MenuButton"),
        make<KvCLAF_UndoRedoButton> ("KvCLAF_UndoRedoButton"),
        make<KvCLAF_MidiPanicButton> ("KvCLAF_MidiPanicButton"),
        make<KvZENTRA_CLAF_FlatButton2> ("KvZENTRA_CLAF_FlatButton2"),
        make<KvCLAF_MidiMuteButton> ("KvCLAF_MidiMuteButton"),
        make<KvCLAF_MidiLockButton> ("KvCLAF_MidiLockButton"),
        make<KvZENTRA_CLAF_FlatButton> ("KvZENTRA_CLAF_FlatButton"),
        make<KvZENTRA_CLAF_ClickButton> ("KvZENTRA_CLAF_ClickButton"),
        make<KvZENTRA_CLAF_FlatTabButton> ("KvZENTRA_CLAF_FlatTabButton"),
        make<KvZENTRA_CLAF_LfoRateSyncButton> ("KvZENTRA_CLAF_LfoRateSyncButton"),
        make<KvCLAF_FlatOutlinedButton> ("KvCLAF_FlatOutlinedButton"),
        make<kvCLAF_OnOffSwitch> ("kvCLAF_OnOffSwitch"),
        make<KvZENTRA_CLAF_NoteDispLabel2> ("KvZENTRA_CLAF_NoteDispLabel2"),
        make<KvZENTRA_CLAF_DispLabel> ("KvZENTRA_CLAF_DispLabel"),
        make<KvZENTRA_CLAF_NumbBox2> ("KvZENTRA_CLAF_NumbBox2"),
        make<KvCLAF_CompanyLabel> ("KvCLAF_CompanyLabel"),
        make<KvCLAF_PresetNameLabel> ("KvCLAF_PresetNameLabel"),
        make<KvZENTRA_CLAF_BaseMidiNoteLabel> ("KvZENTRA_CLAF_BaseMidiNoteLabel"),
        make<KvZENTRA_CLAF_FlatDispLabel> ("KvZENTRA_CLAF_FlatDispLabel"),
        make<KvCLAF_AlertWindow> ("KvCLAF_AlertWindow"),
        make<KvCLAF_OutlinedComboBox> ("KvCLAF_OutlinedComboBox"),
        make<KvZENTRA_CLAF_FlatComboBox> ("KvZENTRA_CLAF_FlatComboBox"),
        make<KvZENTRA_CLAF_FlatComboBox2> ("KvZENTRA_CLAF_FlatComboBox2"),
        make<CustomLookAndFeel_KvComboBox> ("CustomLookAndFeel_KvComboBox")
    };

    // Fetched straight from the embedded set, so equality below shows each look's lookup returns
    // that very face.
    const auto robotoMedium = KvEmbeddedTypefaces::getTypefaceFor ("Robot Medium");

    for (const auto& m : makers)
    {
        SCOPED_TRACE (m.name);
        auto look = m.make();
        // Three base colours are sampled to show that derived constructors keep what Common sets.
        EXPECT_EQ (look->findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff000000u);
        EXPECT_EQ (look->findColour (juce::ScrollBar::thumbColourId).getARGB(), 0x21000000u);
        EXPECT_EQ (look->findColour (juce::Label::textColourId).getARGB(), 0xff000000u);
        // KvZENTRA_CLAF_NoteDispLabel2 is the only look with note names, 12 of them; all others
        // keep the base's empty list.
        EXPECT_EQ (look->noteNames.size(), juce::String (m.name) == "KvZENTRA_CLAF_NoteDispLabel2" ? 12 : 0);
        EXPECT_EQ (look->getTypefaceForFont (juce::Font ("Robot Medium", 10.0f, juce::Font::bold)), robotoMedium);
    }
}
