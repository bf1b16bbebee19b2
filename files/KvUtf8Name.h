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
};
