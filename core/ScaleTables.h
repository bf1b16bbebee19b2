#pragma once

#include <array>
#include <cstddef>

/** The 23 scales the row's pitches are quantised to, in the order of the scale menu
    (menu item id = index + 1). Shared by the engine and the window's note displays. */
namespace ScaleTables
{
    constexpr int numScales = 23;
    constexpr int numPitchClasses = 12;

    using ScaleMapEntries = std::array<int, numPitchClasses>;

    /** For each scale, the pitch class 0..11 that each pitch class 0..11 is played as. */
    extern const std::array<ScaleMapEntries, numScales> scaleDegreeTables;

    /** The scale menu's texts, by scale index. */
    extern const std::array<const char*, numScales> scaleNames;

    /** Names of the pitch classes 0..11 (C to B, sharps), as the note menus write them. */
    extern const std::array<const char*, numPitchClasses> pitchClassNames;

    /** A scale index limited to the table. */
    constexpr int clampScaleIndex (int index) noexcept
    {
        return index < 0 ? 0 : (index >= numScales ? numScales - 1 : index);
    }

    /** The pitch class of any pitch, negative ones included (0..11). */
    constexpr int pitchClass (int pitch) noexcept
    {
        const int r = pitch % numPitchClasses;
        return r < 0 ? r + numPitchClasses : r;
    }

    /** A pitch moved onto the scale within its own octave, as if the key were C. */
    inline int quantise (int pitch, const ScaleMapEntries& degrees) noexcept
    {
        const int pc = pitchClass (pitch);
        return pitch - pc + degrees[(std::size_t) pc];
    }
}

using ScaleTables::scaleDegreeTables;
