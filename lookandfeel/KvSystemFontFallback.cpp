#include "KvSystemFontFallback.h"
#include <fontconfig/fontconfig.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace
{
    // The embedded faces are bold sans-serif designs: among the fonts that have a character,
    // fontconfig then ranks the sans-serif ones (as the desktop configures them) and bold ones first.
    const char* const preferredFamily = "sans-serif";
    constexpr int preferredWeight = FC_WEIGHT_BOLD;

    struct FcDestroy
    {
        void operator() (FcPattern* p) const noexcept   { FcPatternDestroy (p); }
        void operator() (FcCharSet* c) const noexcept   { FcCharSetDestroy (c); }
        void operator() (FcFontSet* s) const noexcept   { FcFontSetDestroy (s); }
    };

    template <typename T>
    using FcPtr = std::unique_ptr<T, FcDestroy>;

    /** Where fontconfig's answer names a font that JUCE can draw: outlines (no colour bitmaps),
        the first face of its file. */
    struct FontFile
    {
        juce::String path;
        const FcCharSet* characters = nullptr;
    };

    std::optional<FontFile> usableFont (FcPattern* font)
    {
        FcChar8* file = nullptr;
        FcCharSet* characters = nullptr;
        int index = 0;
        FcBool scalable = FcFalse, colour = FcFalse;

        // Typeface::createSystemTypefaceFor reads only the first face of a file, and JUCE's FreeType
        // faces load outlines only: a colour font's bitmaps would come out empty.
        if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch
            || FcPatternGetCharSet (font, FC_CHARSET, 0, &characters) != FcResultMatch
            || FcPatternGetInteger (font, FC_INDEX, 0, &index) != FcResultMatch || index != 0
            || FcPatternGetBool (font, FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable != FcTrue
            || (FcPatternGetBool (font, FC_COLOR, 0, &colour) == FcResultMatch && colour == FcTrue))
            return {};

        const auto path = juce::String::fromUTF8 (reinterpret_cast<const char*> (file));
        if (! juce::File::isAbsolutePath (path))
            return {};

        return FontFile { path, characters };
    }

    class Store
    {
    public:
        juce::Array<juce::Typeface::Ptr> find (const juce::Array<juce::juce_wchar>& characters)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            juce::Array<juce::juce_wchar> unknown;
            for (auto c : characters)
                if (byCharacter.find (c) == byCharacter.end())
                    unknown.addIfNotAlreadyThere (c);

            if (! unknown.isEmpty())
                ask (unknown);

            juce::Array<juce::Typeface::Ptr> faces;
            for (auto c : characters)
                faces.add (byCharacter[c]);
            return faces;
        }

        int getNumberOfQueries()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return queries;
        }

    private:
        void ask (juce::Array<juce::juce_wchar> characters)
        {
            ++queries;

            // Answered "none" unless a font below has it: never asked again either way.
            for (auto c : characters)
                byCharacter[c] = nullptr;

            FcPtr<FcCharSet> wanted (FcCharSetCreate());
            FcPtr<FcPattern> pattern (FcPatternCreate());
            if (wanted == nullptr || pattern == nullptr)
                return;

            for (auto c : characters)
                FcCharSetAddChar (wanted.get(), (FcChar32) c);

            FcPatternAddString (pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*> (preferredFamily));
            FcPatternAddCharSet (pattern.get(), FC_CHARSET, wanted.get());
            FcPatternAddInteger (pattern.get(), FC_WEIGHT, preferredWeight);
            FcPatternAddBool (pattern.get(), FC_SCALABLE, FcTrue);
            FcConfigSubstitute (nullptr, pattern.get(), FcMatchPattern);
            FcDefaultSubstitute (pattern.get());

            // Sorted by how much of the set each font has; trimmed of fonts that add nothing.
            FcResult result = FcResultNoMatch;
            FcPtr<FcFontSet> fonts (FcFontSort (nullptr, pattern.get(), FcTrue, nullptr, &result));
            if (fonts == nullptr)
                return;

            for (int i = 0; i < fonts->nfont && ! characters.isEmpty(); ++i)
            {
                const auto font = usableFont (fonts->fonts[i]);
                if (! font.has_value())
                    continue;

                for (int k = characters.size(); --k >= 0;)
                {
                    if (FcCharSetHasChar (font->characters, (FcChar32) characters[k]) != FcTrue)
                        continue;

                    auto face = load (font->path);
                    if (face == nullptr)
                        break;

                    byCharacter[characters[k]] = face;
                    characters.remove (k);
                }
            }
        }

        juce::Typeface::Ptr load (const juce::String& path)
        {
            if (const auto known = byFile.find (path); known != byFile.end())
                return known->second;

            juce::Typeface::Ptr face;
            juce::MemoryBlock data;

            if (juce::File (path).loadFileAsData (data) && data.getSize() > 0)
                face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

            // FreeType refused the file: the face JUCE returns then has no name and no glyphs.
            if (face != nullptr && face->getName().isEmpty())
                face = nullptr;

            byFile[path] = face;
            return face;
        }

        std::mutex mutex;
        std::map<juce::juce_wchar, juce::Typeface::Ptr> byCharacter;
        std::map<juce::String, juce::Typeface::Ptr> byFile;
        int queries = 0;
    };

    Store& getStore()
    {
        // Kept for the life of the process, as the embedded faces are.
        static Store store;
        return store;
    }
}

juce::Array<juce::Typeface::Ptr> KvSystemFontFallback::findTypefacesFor (const juce::Array<juce::juce_wchar>& characters)
{
    return getStore().find (characters);
}

int KvSystemFontFallback::getNumberOfQueries()
{
    return getStore().getNumberOfQueries();
}
