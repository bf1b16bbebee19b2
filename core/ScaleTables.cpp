/*
 * Holds the constant data behind pitch quantising: for each of the 23 scales, a 12-entry map from
 * a pitch's class to the class it is played as, plus the scale menu texts and the pitch class
 * names. A row here and its name in scaleNames share one scale index, so the two lists must stay
 * in the same order. Example with Major: pitch 61 has class 1, which maps to 0, so quantise gives
 * 61 - 1 + 0 = 60.
 */
#include "ScaleTables.h"

namespace ScaleTables
{
    const std::array<ScaleMapEntries, numScales> scaleDegreeTables { {
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },   // Chromatic
        { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 },     // Major
        { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10 },    // Natural Minor
        { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 11, 11 },    // Harmonic Minor
        { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 11, 11 },    // Melodic Minor
        { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 10, 10 },    // Dorian
        { 0, 1, 1, 3, 3, 5, 5, 7, 8, 8, 10, 10 },    // Phrygian
        { 0, 0, 2, 2, 4, 4, 6, 7, 7, 9, 9, 11 },     // Lydian
        { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 10, 10 },    // Mixolydian
        { 0, 0, 2, 2, 4, 4, 4, 7, 7, 9, 9, 9 },      // Major Pentatonic
        { 0, 0, 0, 3, 3, 5, 5, 7, 7, 7, 10, 10 },    // Minor Pentatonic
        { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 },    // Wholetone
        { 0, 1, 1, 3, 3, 4, 6, 6, 8, 8, 10, 10 },    // Altered
        { 0, 0, 0, 3, 3, 5, 6, 7, 7, 7, 10, 10 },    // Blues
        { 0, 1, 1, 4, 4, 5, 5, 7, 8, 8, 11, 11 },    // Flamenco
        { 0, 1, 1, 1, 4, 4, 6, 6, 7, 7, 10, 10 },    // Tritone
        { 0, 0, 2, 3, 3, 6, 6, 7, 8, 8, 10, 10 },    // Gipsy
        { 0, 1, 1, 5, 5, 5, 7, 7, 8, 8, 10, 10 },    // Insen
        { 0, 1, 1, 1, 5, 5, 6, 6, 6, 10, 10, 10 },   // Iwato
        { 0, 0, 4, 4, 4, 5, 5, 7, 7, 7, 11, 11 },    // Ryukyu
        { 0, 0, 2, 3, 3, 5, 6, 6, 8, 9, 9, 11 },     // Octatonic w-h
        { 0, 1, 3, 3, 4, 6, 6, 7, 7, 9, 10, 10 },    // Octatonic h-w
        { 0, 0, 2, 2, 4, 5, 6, 7, 7, 9, 9, 11 },     // Ichikosucho
    } };

    // These are in the same order as the table rows. A new scale needs a row there, a name here
    // and a larger numScales.
    const std::array<const char*, numScales> scaleNames { {
        "Chromatic", "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor", "Dorian",
        "Phrygian", "Lydian", "Mixolydian", "Major Pentatonic", "Minor Pentatonic", "Wholetone",
        "Altered", "Blues", "Flamenco", "Tritone", "Gipsy", "Insen", "Iwato", "Ryukyu",
        "Octatonic w-h", "Octatonic h-w", "Ichikosucho"
    } };

    // Indexed by the class 0..11 that pitchClass() returns, negative pitches included.
    const std::array<const char*, numPitchClasses> pitchClassNames { {
        "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"
    } };
}
