#include "KvEmbeddedTypefaces.h"
#include "KvArrowTypefaces.h"
#include <KvZentraBinaryData.h>

namespace
{
    enum class FaceSource { fontData, arrows, arrows2 };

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

    /** Every face, built together on first use; entries that share font data share one face. */
    struct FaceStore
    {
        FaceStore()
        {
            for (int i = 0; i < numFaces; ++i)
            {
                const auto& entry = faceTable[i];
                names.add (entry.name);
                faces[(size_t) i] = findBuiltFace (i);

                if (faces[(size_t) i] == nullptr)
                    faces[(size_t) i] = build (entry);
            }
        }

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

            return juce::Typeface::createSystemTypefaceFor (entry.data, (size_t) entry.size);
        }

        juce::StringArray names;
        std::array<juce::Typeface::Ptr, (size_t) numFaces> faces;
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

    for (int i = 0; i < numFaces; ++i)
        if (store.names[i] == typefaceName)
            return store.faces[(size_t) i];

    return store.faces[(size_t) fallbackIndex];
}

juce::Typeface::Ptr KvEmbeddedTypefaces::getFallbackTypeface()
{
    return getStore().faces[(size_t) fallbackIndex];
}
