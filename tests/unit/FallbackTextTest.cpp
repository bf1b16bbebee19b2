#include "EditorTestSupport.h"
#include "LafFixtures.h"
#include "LafGallery.h"
#include "LafTestSupport.h"
#include "support/UnqueuedClock.h"
#include "lookandfeel/KvCLAF_AlertWindow.h"
#include "lookandfeel/KvCLAF_PresetNameLabel.h"
#include "lookandfeel/KvEmbeddedTypefaces.h"
#include "lookandfeel/KvFallbackText.h"
#include "lookandfeel/KvGlyphCoverage.h"
#include "lookandfeel/KvSystemFontFallback.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox.h"
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#if defined (__SANITIZE_ADDRESS__)
 #define KVZ_LEAK_CHECKED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define KVZ_LEAK_CHECKED 1
 #endif
#endif

#ifdef KVZ_LEAK_CHECKED
 #include <sanitizer/lsan_interface.h>
#endif

using namespace kvz::laftest;

namespace
{
#ifdef KVZ_LEAK_CHECKED
    // Fontconfig 2.14 loses 288 bytes while it parses its configuration, once per process. Loaded
    // here, out of the leak checker's sight, before any test draws a name: what the fallback
    // itself allocates through fontconfig afterwards is still checked.
    [[maybe_unused]] const bool fontconfigLoaded = []
    {
        __lsan::ScopedDisabler notChecked;
        return FcInit() == FcTrue;
    }();
#endif

    juce::String utf8 (const char* text)   { return juce::String (juce::CharPointer_UTF8 (text)); }

    // Preset names as users save them. The Latin ones are the control: the embedded faces have
    // every character of them, the precomposed accent and the combining one alike.
    const juce::String japanese      = utf8 ("\xe6\x97\xa5\xe6\x9c\xac");                         // 日本
    const juce::String cafeJapanese  = utf8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");              // Café 日本
    const juce::String cafe          = utf8 ("Caf\xc3\xa9");                                      // Café
    const juce::String cafeCombining = utf8 ("Cafe\xcc\x81");                                     // Cafe + U+0301
    const juce::String korean        = utf8 ("\xed\x95\x9c\xea\xb5\xad \xeb\xb2\xa0\xec\x9d\xb4\xec\x8a\xa4");   // 한국 베이스
    const juce::String longJapanese  = utf8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x97\xe3\x83\xaa"
                                             "\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe5\x90\x8d");   // 日本語のプリセット名

    // Noncharacters: no font maps them, so they stay boxes whatever is installed.
    constexpr juce::juce_wchar nowhere1 = 0x10fffe, nowhere2 = 0x10ffff;

    /** Asks fontconfig itself (not the code under test) whether an outline font has every character. */
    bool systemHasFontFor (const juce::String& text)
    {
        auto* wanted = FcCharSetCreate();
        for (auto c : text)
            if (! juce::CharacterFunctions::isWhitespace (c))
                FcCharSetAddChar (wanted, (FcChar32) c);

        auto* pattern = FcPatternCreate();
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        auto* objects = FcObjectSetBuild (FC_FILE, nullptr);
        auto* fonts = FcFontList (nullptr, pattern, objects);
        const bool found = fonts != nullptr && fonts->nfont > 0;

        if (fonts != nullptr)
            FcFontSetDestroy (fonts);
        FcObjectSetDestroy (objects);
        FcPatternDestroy (pattern);
        FcCharSetDestroy (wanted);
        return found;
    }

#define KVZ_SKIP_WITHOUT_FONT_FOR(text) \
    if (! systemHasFontFor (text)) \
        GTEST_SKIP() << "fontconfig finds no installed font with these characters (scripts/setup.sh installs fonts-vlgothic)"

    juce::Font robotBold (float height)     { return KvZENTRA_CLAF_Common::makeFont ("Robot Bold", height); }
    juce::Font robotMedium (float height)   { return KvZENTRA_CLAF_Common::makeFont ("Robot Medium", height); }

    juce::Typeface::Ptr embedded (const char* name)   { return KvEmbeddedTypefaces::getTypefaceFor (name); }

    /** Drawn by a face of the window's own, or by the face JUCE's default font names get (which
        draws Latin text in "Robot Bold"). */
    bool isEmbedded (const juce::Font& font)
    {
        if (font.getTypefacePtr() == KvEmbeddedTypefaces::getAnyScriptTypeface())
            return true;

        for (const auto& name : KvEmbeddedTypefaces::getTypefaceNames())
            if (font.getTypefacePtr() == KvEmbeddedTypefaces::getTypefaceFor (name))
                return true;
        return false;
    }

    juce::Path outlineOf (const DrawnGlyph& g)
    {
        juce::Path p;
        g.font.getTypefacePtr()->getOutlineForGlyph (g.glyph, p);
        return p;
    }

    /** The missing-glyph box of an embedded face: what JUCE alone draws for a character it lacks. */
    juce::Path boxOf (const char* faceName)
    {
        juce::Path p;
        embedded (faceName)->getOutlineForGlyph ((int) nowhere1, p);
        return p;
    }

    /** Pixels whose colour differs by more than a step of blending between two pictures of one size. */
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! isNear (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB(), 8))
                    ++n;
        return n;
    }

    constexpr juce::uint32 presetText = 0xffdddddd;

    /** The top bar's preset name label, as the window sets it up, on the title bar's grey. */
    struct PresetLabel
    {
        explicit PresetLabel (const juce::String& text, int width = 202, int height = 23)
            : label ("preset", text)
        {
            look.setColour (juce::Label::textColourId, juce::Colour (presetText));
            label.setJustificationType (juce::Justification::centred);
            label.setLookAndFeel (&look);
            label.setSize (width, height);
        }

        ~PresetLabel() { label.setLookAndFeel (nullptr); }

        Painting paint() { return kvz::laftest::paint (label, juce::Colour (titleBarBackground)); }

        /** What JUCE draws for the same text, font and place on its own. */
        juce::Image paintWithoutFallback()
        {
            juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (titleBarBackground));
            g.setColour (juce::Colour (presetText));
            g.setFont (robotBold (0.8f * (float) label.getHeight()));
            g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                              juce::Justification::centred, 1, 0.5f);
            return image;
        }

        KvCLAF_PresetNameLabel look;
        juce::Label label;
    };

    /** One preset menu item in the preset menu's look, over the menu background. */
    Painting paintMenuItem (juce::LookAndFeel& look, const juce::String& text, int w, int h, bool highlighted = false)
    {
        Painting p { juce::Image (juce::Image::ARGB, w, h, true), {} };
        RecordingRenderer renderer (p.image);
        {
            juce::Graphics g (renderer);
            look.drawPopupMenuBackground (g, w, h);
            look.drawPopupMenuItem (g, { 0, 0, w, h }, false, true, highlighted, false, false, text, {}, nullptr, nullptr);
        }
        p.glyphs = renderer.glyphs;
        return p;
    }

    class FallbackText : public ::testing::Test
    {
    protected:
        // As in the window: every font name resolves through the default look to an embedded face.
        DefaultLookScope scope;
    };
}

//==============================================================================
TEST_F (FallbackText, TellsTheMissingGlyphBoxFromRealGlyphs)
{
    struct Case { juce::juce_wchar c; bool missing; };
    const Case cases[] = {
        { 'A', false }, { 0xe9, false } /* é */, { 0x301, false } /* combining acute */, { ' ', false },
        { 0x65e5, true } /* 日 */, { 0x672c, true } /* 本 */, { 0x30d7, true } /* プ */, { nowhere1, true },
    };

    for (auto* name : { "Robot Bold", "Robot Medium" })
        for (auto c : cases)
            EXPECT_EQ (KvFallbackText::lacksGlyph (*embedded (name), c.c), c.missing)
                << name << " U+" << juce::String::toHexString ((int) c.c);
}

namespace
{
    /** An embedded face that counts the outlines asked of it. */
    class CountingFace : public juce::Typeface
    {
    public:
        explicit CountingFace (juce::Typeface::Ptr f) : juce::Typeface ("counting", "Bold"), face (std::move (f)) {}

        float getAscent() const override                { return face->getAscent(); }
        float getDescent() const override               { return face->getDescent(); }
        float getHeightToPointsFactor() const override  { return face->getHeightToPointsFactor(); }
        float getStringWidth (const juce::String& t) override  { return face->getStringWidth (t); }
        void getGlyphPositions (const juce::String& t, juce::Array<int>& g, juce::Array<float>& x) override  { face->getGlyphPositions (t, g, x); }

        bool getOutlineForGlyph (int glyph, juce::Path& p) override
        {
            ++outlines;
            return face->getOutlineForGlyph (glyph, p);
        }

        int outlines = 0;

    private:
        juce::Typeface::Ptr face;
    };
}

TEST_F (FallbackText, WhatAFaceCoversIsLearnedOncePerCharacter)
{
    juce::ReferenceCountedObjectPtr<CountingFace> face (new CountingFace (embedded ("Robot Bold")));
    KvGlyphCoverage coverage (*face);

    // Characters in blocks of their own, at both ends of a block, and beyond the first plane.
    struct Case { juce::juce_wchar c; bool missing; };
    const Case cases[] = { { 'A', false }, { 0xff, false } /* ÿ */, { 0x100, false } /* Ā */, { 0x65e5, true } /* 日 */,
                           { 0xd55c, true } /* 한 */, { nowhere1, true }, { 0x1f3b9, true } /* musical keyboard */ };

    for (int round = 0; round < 3; ++round)
    {
        for (auto c : cases)
            EXPECT_EQ (coverage.lacksGlyph (c.c), c.missing) << "U+" << juce::String::toHexString ((int) c.c);

        // One outline per character and one of the box, all in the first round.
        EXPECT_EQ (face->outlines, (int) std::size (cases) + 1) << "round " << round;
    }

    // Blanks and control characters are never asked about, nor a value beyond Unicode kept.
    EXPECT_FALSE (coverage.lacksGlyph (' '));
    EXPECT_FALSE (coverage.lacksGlyph ('\t'));
    EXPECT_EQ (face->outlines, (int) std::size (cases) + 1);
    EXPECT_TRUE (coverage.lacksGlyph (0x110000));
    EXPECT_TRUE (coverage.lacksGlyph (0x110000));
    EXPECT_EQ (face->outlines, (int) std::size (cases) + 1 + 4);
}

TEST_F (FallbackText, CoverageAnswersAgreeAcrossThreads)
{
    juce::ReferenceCountedObjectPtr<CountingFace> face (new CountingFace (embedded ("Robot Medium")));
    KvGlyphCoverage coverage (*face);

    // What the face itself says, character by character, asked on this thread alone.
    std::vector<juce::juce_wchar> characters;
    for (juce::juce_wchar c = 0x20; c < 0x3000; c += 7)
        characters.push_back (c);
    std::vector<bool> expected;
    int learnable = 0;
    for (auto c : characters)
    {
        expected.push_back (KvGlyphCoverage::faceLacksGlyph (*embedded ("Robot Medium"), c));
        if (! juce::CharacterFunctions::isWhitespace (c))
            ++learnable;
    }

    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t]
        {
            for (size_t i = 0; i < characters.size(); ++i)
            {
                const auto k = (i * (size_t) (t + 1)) % characters.size();
                if (coverage.lacksGlyph (characters[k]) != expected[k])
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (face->outlines, learnable + 1) << "each character learned once, blanks never";
}

TEST_F (FallbackText, LatinNamesStayInOneRunOfTheGivenFontWithoutAskingFontconfig)
{
    const auto queries = KvSystemFontFallback::getNumberOfQueries();

    for (const auto& text : { cafe, cafeCombining, juce::String ("Init*"), juce::String() })
    {
        const auto runs = KvFallbackText::splitIntoRuns (robotBold (18.0f), text);
        ASSERT_EQ (runs.size(), text.isEmpty() ? 0u : 1u) << text;
        if (! runs.empty())
        {
            EXPECT_EQ (runs[0].characters, juce::Range<int> (0, text.length()));
            EXPECT_TRUE (runs[0].font == robotBold (18.0f));
        }
    }

    EXPECT_EQ (KvSystemFontFallback::getNumberOfQueries(), queries);
}

TEST_F (FallbackText, JapaneseCharactersGetASystemFaceThatHasThem)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);

    const auto font = robotBold (18.0f).withHorizontalScale (0.9f);
    const auto runs = KvFallbackText::splitIntoRuns (font, cafeJapanese);
    ASSERT_EQ (runs.size(), 2u);

    EXPECT_EQ (runs[0].characters, juce::Range<int> (0, 5));   // "Café " keeps its blank
    EXPECT_TRUE (runs[0].font == font);

    EXPECT_EQ (runs[1].characters, juce::Range<int> (5, 7));
    const auto& fallback = runs[1].font;
    EXPECT_FALSE (isEmbedded (fallback));
    EXPECT_FLOAT_EQ (fallback.getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (fallback.getHorizontalScale(), 0.9f);

    auto face = fallback.getTypefacePtr();
    for (auto c : japanese)
        EXPECT_FALSE (KvFallbackText::lacksGlyph (*face, c));
}

TEST_F (FallbackText, CharactersNoFontHasStayBoxesInTheGivenFont)
{
    juce::String text ("a");
    text << juce::String::charToString (nowhere1) << "b";

    const auto runs = KvFallbackText::splitIntoRuns (robotBold (18.0f), text);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_TRUE (runs[0].font == robotBold (18.0f));
}

TEST_F (FallbackText, FontconfigIsAskedOnceForCharactersNotAskedBefore)
{
    // Characters no test asks for elsewhere, so that the process's cache has not seen them yet.
    const auto fresh = utf8 ("\xe6\x9d\xb1\xe4\xba\xac");   // 東京
    const juce::String neverFound = juce::String::charToString (nowhere2);

    const auto before = KvSystemFontFallback::getNumberOfQueries();
    KvFallbackText::splitIntoRuns (robotBold (18.0f), fresh + neverFound);
    EXPECT_EQ (KvSystemFontFallback::getNumberOfQueries(), before + 1) << "one query for three characters";

    // Painted again and again, in other orders and other fonts: found or not, nothing is asked again.
    for (int i = 0; i < 3; ++i)
    {
        KvFallbackText::splitIntoRuns (robotMedium (12.0f), neverFound + fresh);
        KvFallbackText::getStringWidth (robotBold (20.0f), fresh.substring (1));
    }
    EXPECT_EQ (KvSystemFontFallback::getNumberOfQueries(), before + 1);
}

TEST_F (FallbackText, SystemFontsAreFoundQuicklyWithAnEmptyHome)
{
    // The tests run with HOME and XDG_* in an empty folder: no user cache of fontconfig's.
    const auto fresh = utf8 ("\xe5\xa4\xa7\xe9\x98\xaa");   // 大阪
    KVZ_SKIP_WITHOUT_FONT_FOR (fresh);

    // The embedded faces are built before any name is drawn (JUCE's own font scan): not timed here.
    const auto font = robotBold (18.0f);
    ASSERT_FALSE (KvFallbackText::lacksGlyph (*font.getTypefacePtr(), 'A'));

    // Timed as on an idle machine: the disk counts, other programs' load does not.
    const auto start = kvz::test::UnqueuedClock::nowMs();
    const auto runs = KvFallbackText::splitIntoRuns (font, fresh);
    const auto elapsed = kvz::test::UnqueuedClock::nowMs() - start;

    ASSERT_EQ (runs.size(), 1u);
    EXPECT_FALSE (isEmbedded (runs[0].font));
    // Fontconfig answers from the system's cache (about 0.3 s, with its initialisation); a scan
    // of every font file would take seconds.
    EXPECT_LT (elapsed, 2000.0);
}

//==============================================================================
TEST_F (FallbackText, PresetNameInTheTopBarDrawsJapaneseGlyphsNotBoxes)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);

    PresetLabel label (cafeJapanese);
    const auto drawn = label.paint();
    const auto box = boxOf ("Robot Bold");

    // "Café" in the embedded face, glyph for glyph as JUCE alone draws it; the blank draws nothing.
    ASSERT_EQ (drawn.glyphs.size(), 6u);
    const auto latin = glyphsOf (robotBold (0.8f * 23.0f), cafe);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (drawn.glyphs[(size_t) i].glyph, latin[i]);
        EXPECT_EQ (drawn.glyphs[(size_t) i].font.getTypefacePtr(), embedded ("Robot Bold"));
    }

    // 日本 in a system face: real outlines, no two alike, neither the box.
    for (size_t i = 4; i < 6; ++i)
    {
        const auto& g = drawn.glyphs[i];
        EXPECT_FALSE (isEmbedded (g.font));
        EXPECT_FALSE (outlineOf (g) == box);
        EXPECT_FALSE (outlineOf (g).isEmpty());
        EXPECT_EQ (g.colour.getARGB(), presetText);
    }
    EXPECT_FALSE (outlineOf (drawn.glyphs[4]) == outlineOf (drawn.glyphs[5]));

    // The picture: not the boxes JUCE alone draws, and all of it inside the label on one baseline.
    const auto wrong = label.paintWithoutFallback();
    EXPECT_GT (differingPixels (drawn.image, wrong), 40);
    const auto ink = drawn.inkBounds();
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 202.0f, 23.0f).contains (ink)) << ink.toString();
    for (const auto& g : drawn.glyphs)
        EXPECT_FLOAT_EQ (g.transform.getTranslationY(), drawn.glyphs.front().transform.getTranslationY());
}

TEST_F (FallbackText, EachJapaneseGlyphDiffersFromTheBoxDrawnInItsPlace)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);

    PresetLabel label (japanese);
    const auto drawn = label.paint();
    ASSERT_EQ (drawn.glyphs.size(), 2u);

    for (const auto& g : drawn.glyphs)
    {
        // The same place and size, once with the glyph drawn, once with the embedded face's box.
        auto render = [&] (const juce::Font& font, int glyph)
        {
            juce::Image image (juce::Image::ARGB, 202, 23, true);
            juce::Graphics ctx (image);
            ctx.fillAll (juce::Colours::black);
            ctx.setColour (juce::Colours::white);
            ctx.setFont (font);
            ctx.getInternalContext().drawGlyph (glyph, g.transform);
            return image;
        };

        const auto glyphImage = render (g.font, g.glyph);
        const auto boxImage = render (robotBold (g.font.getHeight()), (int) nowhere1);

        const auto inked = countPixelsNot (glyphImage, glyphImage.getBounds(), 0xff000000u);
        EXPECT_GT (inked, 30);
        EXPECT_GT (differingPixels (glyphImage, boxImage), inked / 3);
    }
}

TEST_F (FallbackText, LatinPresetNamesLookExactlyAsBefore)
{
    for (const auto& text : { cafe, cafeCombining, juce::String ("A preset name far too long for the top bar") })
    {
        PresetLabel label (text);
        EXPECT_TRUE (sameImage (label.paint().image, label.paintWithoutFallback())) << text;
    }
}

TEST_F (FallbackText, LongJapaneseNameIsSqueezedThenCutWithAnEllipsis)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (longJapanese);

    struct Case { int width; bool cut; };
    for (auto c : { Case { 202, false }, Case { 120, false }, Case { 60, true } })
    {
        SCOPED_TRACE (c.width);
        PresetLabel label (longJapanese, c.width);
        const auto drawn = label.paint();
        ASSERT_FALSE (drawn.glyphs.empty());

        const auto ink = drawn.inkBounds();
        EXPECT_GE (ink.getX(), 0.0f);
        EXPECT_LE (ink.getRight(), (float) c.width);

        const auto& last = drawn.glyphs.back();
        if (c.cut)
        {
            ASSERT_GE (drawn.glyphs.size(), 4u);
            for (size_t i = drawn.glyphs.size() - 3; i < drawn.glyphs.size(); ++i)
                EXPECT_EQ (drawn.glyphs[i].glyph, (int) '.');
            EXPECT_TRUE (isEmbedded (last.font));
            EXPECT_FALSE (isEmbedded (drawn.glyphs.front().font));
        }
        else
        {
            EXPECT_EQ ((int) drawn.glyphs.size(), longJapanese.length());
            EXPECT_FALSE (isEmbedded (last.font));
        }
    }
}

TEST_F (FallbackText, TheWindowsTopBarShowsAJapanesePresetName)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);

    kvz::editortest::EditorFixture f;
    f.processor.presetNameValue = cafeJapanese;
    f.open();

    auto& label = f.main().presetNameLabel;
    const auto area = label.getBoundsInParent();
    juce::Image image (juce::Image::ARGB, f.main().getWidth(), f.main().getHeight(), true);
    RecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        f.main().paintEntireComponent (g, false);
    }

    // The top bar as a user sees it.
    const auto file = outputFolder().getChildFile ("fallback-text-window-top-bar.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image.getClippedImage ({ 0, 0, image.getWidth(), area.getBottom() + area.getY() }), out));

    int japaneseGlyphs = 0;
    for (const auto& g : renderer.glyphs)
        if (! isEmbedded (g.font))
        {
            ++japaneseGlyphs;
            EXPECT_TRUE (area.toFloat().contains (juce::Point<float>().transformedBy (g.transform)));
            EXPECT_FALSE (outlineOf (g) == boxOf ("Robot Bold"));
        }
    EXPECT_EQ (japaneseGlyphs, 2);
}

//==============================================================================
TEST_F (FallbackText, PresetMenuItemDrawsJapaneseGlyphsNotBoxes)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);

    KvZENTRA_CLAF_FlatComboBox look;   // the look of the preset menu
    const auto text = japanese + " " + cafe;

    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize (text, false, 0, w, h);
    const auto drawn = paintMenuItem (look, text, w, h);

    ASSERT_EQ (drawn.glyphs.size(), 6u);
    for (size_t i = 0; i < drawn.glyphs.size(); ++i)
    {
        const auto& g = drawn.glyphs[i];
        EXPECT_EQ (isEmbedded (g.font), i >= 2) << i;
        EXPECT_FALSE (outlineOf (g) == boxOf ("Robot Medium")) << i;
        // The ideal width leaves room for the wider glyphs: nothing squeezed.
        EXPECT_FLOAT_EQ (g.font.getHorizontalScale(), 1.0f) << i;
        EXPECT_NEAR (g.transform.mat00, 1.0f, 1.0e-5f) << i;
    }

    // Highlighted, the same glyphs in the highlight's text colour.
    const auto lit = paintMenuItem (look, text, w, h, true);
    ASSERT_EQ (lit.glyphs.size(), 6u);
    EXPECT_EQ (lit.glyphs[0].colour, look.findColour (juce::PopupMenu::highlightedTextColourId));
    EXPECT_EQ (lit.glyphNumbers(), drawn.glyphNumbers());
}

TEST_F (FallbackText, IdealMenuItemWidthCountsTheSystemGlyphs)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (longJapanese);

    KvZENTRA_CLAF_FlatComboBox look;
    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize (longJapanese, false, 0, w, h);

    // Measured independently: each character in the face the item draws it with, at the
    // menu font's height (as JUCE's own ideal size measures).
    const auto menuFont = look.getPopupMenuFont();
    const auto drawn = paintMenuItem (look, longJapanese, 1000, h);
    ASSERT_EQ ((int) drawn.glyphs.size(), longJapanese.length());
    float natural = 0.0f;
    for (int i = 0; i < longJapanese.length(); ++i)
        natural += juce::Font (drawn.glyphs[(size_t) i].font.getTypefacePtr()).withHeight (menuFont.getHeight())
                       .getStringWidthFloat (juce::String::charToString (longJapanese[i]));

    EXPECT_EQ (w, (int) std::ceil (natural) + 2 * h);
    const auto boxes = juce::Font (KvEmbeddedTypefaces::getFallbackTypeface()).withHeight (menuFont.getHeight());
    EXPECT_GT (w, (int) std::ceil (boxes.getStringWidthFloat (longJapanese)) + 2 * h) << "wider than the boxes";
}

TEST_F (FallbackText, LatinMenuItemsLookExactlyAsBefore)
{
    KvZENTRA_CLAF_FlatComboBox look;

    for (const auto& text : { cafe, cafeCombining, juce::String ("1/16T") })
    {
        const auto drawn = paintMenuItem (look, text, 160, 22);

        juce::Image wrong (juce::Image::ARGB, 160, 22, true);
        {
            juce::Graphics g (wrong);
            look.drawPopupMenuBackground (g, 160, 22);
            g.setColour (look.findColour (juce::PopupMenu::textColourId));
            g.setFont (robotMedium (0.65f * 22.0f));
            g.drawFittedText (text, { 1 + 25, 2, 160 - 2 - 25 - 8, 20 - 2 }, juce::Justification::centredLeft, 1, 0.0f);
        }
        EXPECT_TRUE (sameImage (drawn.image, wrong)) << text;
    }
}

//==============================================================================
TEST_F (FallbackText, AlertNamingAJapanesePresetDrawsItsGlyphs)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);
    // An alert window measures itself against the screen, so it needs one: never the user's.
    if (juce::SystemStats::getEnvironmentVariable ("KVZ_XVFB", {}) != "1")
        GTEST_SKIP() << "runs in the xvfb test entry";

    const auto message = "The preset \"" + cafeJapanese + "\" could not be read.";

    // The window's default look draws the message boxes; the panels' alert look draws them alike.
    KvCLAF_AlertWindow alertLook;

    struct Case { juce::LookAndFeel* look; juce::MessageBoxIconType icon; juce::String title; int japaneseGlyphs; const char* picture; };
    const Case cases[] = {
        { &scope.look, juce::MessageBoxIconType::NoIcon,       {},           2, "fallback-text-alert.png" },
        { &scope.look, juce::MessageBoxIconType::QuestionIcon, {},           2, "fallback-text-alert-question.png" },
        { &alertLook,  juce::MessageBoxIconType::NoIcon,       cafeJapanese, 4, "fallback-text-alert-panels.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.picture);
        std::unique_ptr<juce::AlertWindow> alert (c.look->createAlertWindow (c.title, message, "OK", {}, {}, c.icon, 1, nullptr));
        ASSERT_NE (alert, nullptr);
        alert->setLookAndFeel (c.look);
        const auto painting = paint (*alert);
        alert->setLookAndFeel (nullptr);

        const auto file = outputFolder().getChildFile (c.picture);
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (painting.image, out));

        // Above the button, inside the box, in glyphs and not boxes.
        auto* button = alert->getChildComponent (alert->getNumChildComponents() - 1);
        ASSERT_NE (dynamic_cast<juce::Button*> (button), nullptr);

        int japaneseGlyphs = 0;
        for (const auto& g : painting.glyphs)
            if (! isEmbedded (g.font))
            {
                ++japaneseGlyphs;
                EXPECT_FALSE (outlineOf (g) == boxOf ("Robot Medium"));
                EXPECT_FALSE (outlineOf (g) == boxOf ("Robot Bold"));
                EXPECT_LT ((juce::Point<float>().transformedBy (g.transform)).y, (float) button->getY());
            }
        EXPECT_EQ (japaneseGlyphs, c.japaneseGlyphs);
        EXPECT_TRUE (alert->getLocalBounds().toFloat().contains (painting.inkBounds()));
    }
}

//==============================================================================
namespace
{
    /** A default look that resolves every name to plain "Robot Bold": what JUCE's browser drew
        before names in any script were drawn there. */
    struct PlainRobotBoldLook : KVZENTRA_CustomLookAndFeel
    {
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override   { return KvEmbeddedTypefaces::getFallbackTypeface(); }
    };

    /** JUCE's file browser as the file chooser opens it to save (the fallback when neither zenity
        nor kdialog can show), painted once its folder is listed, under the given default look. */
    struct BrowserPainting
    {
        Painting painting;
        juce::Rectangle<int> pathBox, list, nameBox;
    };

    BrowserPainting paintBrowser (juce::LookAndFeel& defaultLook, int width, const juce::File& folder, int numFiles,
                                  const juce::String& typedName)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);
        juce::Typeface::clearTypefaceCache();

        BrowserPainting result;
        {
            juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                                folder, nullptr, nullptr);
            browser.setSize (width, 300);
            browser.setFileName (typedName);

            auto* list = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());
            const auto listed = kvz::guitest::runMessageLoopUntil ([list, numFiles]
                                                                   { return list != nullptr && list->getModel()->getNumRows() == numFiles; });
            EXPECT_TRUE (listed);
            kvz::guitest::pumpMessages();

            for (auto* child : browser.getChildren())
            {
                if (dynamic_cast<juce::ComboBox*> (child) != nullptr)   result.pathBox = child->getBounds();
                if (dynamic_cast<juce::TextEditor*> (child) != nullptr) result.nameBox = child->getBounds();
            }
            if (list != nullptr)
                result.list = list->getBounds();

            result.painting = paint (browser, juce::Colours::white);
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
        return result;
    }

    bool drawsBox (const DrawnGlyph& g)
    {
        return outlineOf (g) == boxOf ("Robot Bold");
    }
}

TEST_F (FallbackText, FileBrowserDrawsJapaneseAndKoreanNamesNotBoxes)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);
    KVZ_SKIP_WITHOUT_FONT_FOR (korean);

    // A folder with a Japanese name holding a Japanese, a Korean and a Latin preset; a Korean name typed in.
    const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
    const auto folder = base.getNonexistentChildFile ("b", {}, false).getChildFile (japanese);
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& name : { longJapanese, korean, cafe })
        ASSERT_TRUE (folder.getChildFile (name + ".kvpreset").replaceWithText ("x"));
    const auto typed = korean + " 2";

    // JUCE keeps laid-out text by font name, size and area, not by face: the pictures differ in width
    // by a pixel so that neither draws the other's layout.
    PlainRobotBoldLook plainLook;
    const auto before = paintBrowser (plainLook, 901, folder, 3, typed);
    const auto after = paintBrowser (scope.look, 900, folder, 3, typed);
    folder.getParentDirectory().deleteRecursively();

    for (const auto& [picture, file] : { std::pair (&before.painting, "fallback-text-browser-before.png"),
                                         std::pair (&after.painting, "fallback-text-browser.png") })
    {
        const auto f = outputFolder().getChildFile (file);
        f.deleteFile();
        juce::FileOutputStream out (f);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture->image, out));
    }

    // Where JUCE alone drew boxes: in the folder, the list and the typed name. The same glyphs are
    // laid out in both pictures (one per character).
    ASSERT_EQ (before.painting.glyphs.size(), after.painting.glyphs.size());
    std::map<juce::String, int> boxesIn;
    std::vector<size_t> boxAt;
    for (size_t i = 0; i < before.painting.glyphs.size(); ++i)
        if (drawsBox (before.painting.glyphs[i]))
        {
            boxAt.push_back (i);
            const auto at = juce::Point<float>().transformedBy (before.painting.glyphs[i].transform).toInt();
            boxesIn[before.pathBox.contains (at) ? "folder" : before.list.contains (at) ? "list" : before.nameBox.contains (at) ? "name" : "elsewhere"]++;
        }

    // Blanks draw nothing: the folder's path ends in 2 characters, the list has 10 + 5, the typed name 5.
    EXPECT_EQ (boxesIn["folder"], 2);
    EXPECT_EQ (boxesIn["list"], 15);
    EXPECT_EQ (boxesIn["name"], 5);
    EXPECT_EQ (boxesIn["elsewhere"], 0);

    // Drawn by the default look: real glyphs there, each character its own, and no box anywhere.
    std::vector<juce::Path> shapes;
    for (auto i : boxAt)
    {
        const auto outline = outlineOf (after.painting.glyphs[i]);
        EXPECT_FALSE (outline.isEmpty()) << i;
        if (std::find (shapes.begin(), shapes.end(), outline) == shapes.end())
            shapes.push_back (outline);
    }
    for (const auto& g : after.painting.glyphs)
        EXPECT_FALSE (drawsBox (g));

    juce::Array<juce::juce_wchar> distinct;
    for (const auto& text : { japanese, longJapanese, korean })
        for (auto c : text)
            if (! juce::CharacterFunctions::isWhitespace (c))
                distinct.addIfNotAlreadyThere (c);
    EXPECT_EQ ((int) shapes.size(), distinct.size());

    // Everything else in the browser (buttons, sizes, dates, Latin names) in the same glyphs as before.
    for (size_t i = 0, k = 0; i < before.painting.glyphs.size(); ++i)
    {
        if (k < boxAt.size() && boxAt[k] == i)
            ++k;
        else
            EXPECT_EQ (after.painting.glyphs[i].glyph, before.painting.glyphs[i].glyph) << i;
    }
}

TEST_F (FallbackText, FolderMenuOfTheBrowserDrawsItsNames)
{
    KVZ_SKIP_WITHOUT_FONT_FOR (japanese);

    // The browser's folder box lists the folders above the one shown, in the default look's menu.
    const auto text = "/home/" + japanese;
    int w = 0, h = 0;
    scope.look.getIdealPopupMenuItemSize (text, false, 0, w, h);
    const auto drawn = paintMenuItem (scope.look, text, w, h);

    ASSERT_EQ ((int) drawn.glyphs.size(), text.length());
    for (const auto& g : drawn.glyphs)
    {
        EXPECT_FALSE (drawsBox (g));
        EXPECT_FALSE (outlineOf (g).isEmpty());
    }
    EXPECT_FALSE (outlineOf (drawn.glyphs[6]) == outlineOf (drawn.glyphs[7]));
    EXPECT_GT (w, (int) std::ceil (juce::Font (KvEmbeddedTypefaces::getFallbackTypeface()).withHeight (scope.look.getPopupMenuFont().getHeight())
                                       .getStringWidthFloat (text)))
        << "wider than the boxes";
}

//==============================================================================
TEST_F (FallbackText, Gallery)
{
    GallerySheet sheet ("fallback-text", 220, 40, 2);

    // Captions in ASCII: the sheet's own captions are drawn by JUCE alone.
    struct Name { const char* caption; juce::String text; };
    const Name names[] = { { "Latin and Japanese", cafeJapanese }, { "precomposed accent", cafe },
                           { "combining accent", cafeCombining }, { "long Japanese", longJapanese } };

    for (const auto& name : names)
    {
        const auto text = name.text;
        sheet.add (juce::String ("top bar, ") + name.caption, juce::Colour (titleBarBackground), { 202, 23 }, [text] (juce::Graphics& g)
        {
            PresetLabel label (text);
            label.label.paintEntireComponent (g, false);
        });

        sheet.add (juce::String ("preset menu, ") + name.caption, juce::Colour (0xfedddddd), { 200, 22 }, [text] (juce::Graphics& g)
        {
            KvZENTRA_CLAF_FlatComboBox look;
            look.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, false, false, false, text, {}, nullptr, nullptr);
        });
    }

    sheet.add ("top bar, what JUCE alone draws", juce::Colour (titleBarBackground), { 202, 23 }, [] (juce::Graphics& g)
    {
        PresetLabel label (cafeJapanese);
        g.drawImageAt (label.paintWithoutFallback(), 0, 0);
    });

    EXPECT_TRUE (sheet.blankCells().isEmpty()) << sheet.blankCells().joinIntoString (", ");
    EXPECT_TRUE (sheet.save().existsAsFile());
}
