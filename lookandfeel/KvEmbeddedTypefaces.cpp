/*
 * Builds every embedded typeface once, keyed by the names in faceTable, and answers name lookups
 * and glyph-coverage questions from that store. Entries that point at the same font data share one
 * Typeface and one KvGlyphCoverage, so coverage learned through any of those names serves them
 * all. Names outside the table resolve to a face that wraps Robot Bold and fills its gaps from
 * system fonts. The store is a function-local static, built on the first call to any public
 * method.
 */
#include "KvEmbeddedTypefaces.h"
#include "KvAnyScriptTypeface.h"
#include "KvArrowTypefaces.h"
#include <KvZentraBinaryData.h>

namespace
{
    enum class FaceSource { fontData, arrows, arrows2 };

    // The name is what the looks ask for; data and size are read only for fontData entries.
    struct FaceEntry
    {
        const char* name;
        FaceSource source;
        const char* data;
        int size;
    };

    // The lookup compares the names in this order. "Distant Galaxy" and "Arrows3" are
    // drawn by nothing and have no free counterpart, so they resolve to the fallback face.
    const FaceEntry faceTable[] =
    {
        { "Robot Bold",                FaceSource::fontData, KvZentraBinaryData::RobotoBold_ttf,             KvZentraBinaryData::RobotoBold_ttfSize },
        { "Robot Medium",              FaceSource::fontData, KvZentraBinaryData::RobotoMedium_ttf,           KvZentraBinaryData::RobotoMedium_ttfSize },
        { "Robot Regular",             FaceSource::fontData, KvZentraBinaryData::RobotoRegular_ttf,          KvZentraBinaryData::RobotoRegular_ttfSize },
        { "Robot Bold Italic",         FaceSource::fontData, KvZentraBinaryData::RobotoBoldItalic_ttf,       KvZentraBinaryData::RobotoBoldItalic_ttfSize },
        { "DSEG7ClassicMini Regular",  FaceSource::fontData, KvZentraBinaryData::DSEG7ClassicBold_ttf,       KvZentraBinaryData::DSEG7ClassicBold_ttfSize },
        { "DSEG14ClassicMini Regular", FaceSource::fontData, KvZentraBinaryData::DSEG14ClassicMiniRegular_ttf, KvZentraBinaryData::DSEG14ClassicMiniRegular_ttfSize },
        { "Distant Galaxy",            FaceSource::fontData, KvZentraBinaryData::RobotoBold_ttf,             KvZentraBinaryData::RobotoBold_ttfSize },
        { "Nevis",                     FaceSource::fontData, KvZentraBinaryData::LeagueSpartanBold_otf,      KvZentraBinaryData::LeagueSpartanBold_otfSize },
        { "Arrows",                    FaceSource::arrows,   nullptr, 0 },
        { "Arrows2",                   FaceSource::arrows2,  nullptr, 0 },
        { "Arrows3",                   FaceSource::fontData, KvZentraBinaryData::RobotoBold_ttf,             KvZentraBinaryData::RobotoBold_ttfSize },
    };

    constexpr int numFaces = (int) std::size (faceTable);
    constexpr int fallbackIndex = 0;

    /** Every face, built together on first use; entries that share font data share one face and
        what it covers. */
    struct FaceStore
    {
        // Entries are processed in table order, so each can reuse a face built for an earlier
        // entry: "Distant Galaxy" at index 6 points at the same data as index 0 and so gets index
        // 0's face.
        FaceStore()
        {
            for (int i = 0; i < numFaces; ++i)
            {
                const auto& entry = faceTable[i];
                names.add (entry.name);
                faces[(size_t) i] = findBuiltFace (i);

                if (faces[(size_t) i] == nullptr)
                    faces[(size_t) i] = build (entry);

                // For a face just built, the search meets it only at its own index, whose coverage
                // is still empty, so a fresh coverage is made; a reused face finds the earlier
                // entry's coverage instead.
                coverages[(size_t) i] = findCoverageOf (*faces[(size_t) i]);

                if (coverages[(size_t) i] == nullptr)
                    coverages[(size_t) i] = std::make_shared<KvGlyphCoverage> (*faces[(size_t) i]);
            }

            // Built last, once the fallback face and its coverage both exist.
            anyScript = new KvAnyScriptTypeface (faces[(size_t) fallbackIndex], coverages[(size_t) fallbackIndex]);
        }

        std::shared_ptr<KvGlyphCoverage> findCoverageOf (const juce::Typeface& face) const
        {
            for (size_t i = 0; i < faces.size(); ++i)
                if (faces[i].get() == &face)
                    return coverages[i];

            return {};
        }

        // Matches by data pointer, not by name or bytes, and only among earlier fontData entries,
        // so the arrow faces are never shared.
        juce::Typeface::Ptr findBuiltFace (int index) const
        {
            for (int i = 0; i < index; ++i)
                if (faceTable[i].source == FaceSource::fontData && faceTable[i].data == faceTable[index].data)
                    return faces[(size_t) i];

            return {};
        }

        static juce::Typeface::Ptr build (const FaceEntry& entry)
        {
            switch (entry.source)
            {
                case FaceSource::arrows:    return KvArrowTypefaces::createArrows();
                case FaceSource::arrows2:   return KvArrowTypefaces::createArrows2();
                case FaceSource::fontData:  break;
            }

            // The embedded bytes are parsed here, once for each distinct data pointer.
            return juce::Typeface::createSystemTypefaceFor (entry.data, (size_t) entry.size);
        }

        juce::StringArray names;
        std::array<juce::Typeface::Ptr, (size_t) numFaces> faces;
        std::array<std::shared_ptr<KvGlyphCoverage>, (size_t) numFaces> coverages;
        juce::ReferenceCountedObjectPtr<KvAnyScriptTypeface> anyScript;
    };

    const FaceStore& getStore()
    {
        // Kept for the life of the process; the static's initialisation is thread-safe.
        static const FaceStore store;
        return store;
    }
}

const juce::StringArray& KvEmbeddedTypefaces::getTypefaceNames()
{
    return getStore().names;
}

juce::Typeface::Ptr KvEmbeddedTypefaces::getTypefaceFor (const juce::String& typefaceName)
{
    const auto& store = getStore();

    // A linear scan of the eleven names; the first exact match wins.
    for (int i = 0; i < numFaces; ++i)
        if (store.names[i] == typefaceName)
            return store.faces[(size_t) i];

    return store.anyScript;
}

juce::Typeface::Ptr KvEmbeddedTypefaces::getFallbackTypeface()
{
    return getStore().faces[(size_t) fallbackIndex];
}

juce::Typeface::Ptr KvEmbeddedTypefaces::getAnyScriptTypeface()
{
    return getStore().anyScript;
}

bool KvEmbeddedTypefaces::lacksGlyph (juce::Typeface& face, juce::juce_wchar c)
{
    const auto& store = getStore();

    // The any-script face is checked first because it is not in the faces array and so has no
    // entry in coverages.
    if (&face == store.anyScript.get())
        return store.anyScript->lacksGlyph (c);

    if (auto coverage = store.findCoverageOf (face))
        return coverage->lacksGlyph (c);

    // Faces not built here have no cached coverage and are asked afresh each time.
    return KvGlyphCoverage::faceLacksGlyph (face, c);
}
