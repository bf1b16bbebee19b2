#pragma once

#include <cstddef>

/** Names that come from outside (arguments, the working folder, the environment, folder
    listings, link targets, a file dialog's answer) are bytes. They reach JUCE only when they are
    UTF-8 as RFC 3629 defines it: JUCE decodes overlong forms as the character they spell, and its
    paths then fold the ".", ".." and "/" spelled so into another file; an encoded surrogate would
    be written into a settings file as a reference no XML reader takes. */
struct KvUtf8Name
{
    enum class EncodedSurrogates { refused, taken };

    /** No overlong form, no encoded surrogate (ED A0 to ED BF), nothing beyond U+10FFFF, no cut
        sequence and no stray continuation byte. The XML reader takes encoded surrogates in
        documents, as other programs write them for lone ones; no name takes them. */
    static bool isValid (const char* bytes, size_t numBytes,
                         EncodedSurrogates surrogates = EncodedSurrogates::refused) noexcept;
    /** The same for a zero-terminated name; null is no name. */
    static bool isValid (const char* name) noexcept;

    /** Whether two names (or paths) are equal under Unicode's simple case folding, as exFAT, vfat
        and case-folding folders may take them: "\xc3\x89" (U+00C9) and "\xc3\xa9" (U+00E9),
        sigma in all three forms. The same in every locale the process may be in. Characters are
        compared one by one, as those file systems do: a precomposed letter and the letter
        followed by a combining mark stay apart, and so do "\xc3\x9f" (sharp s) and "SS". Names
        that are not valid UTF-8 are equal only byte for byte. */
    static bool equalUnderCaseFolding (const char* a, size_t aBytes, const char* b, size_t bBytes) noexcept;
};
