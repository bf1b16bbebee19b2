/*
 * Builds the step parameter IDs by joining a fixed prefix, the step number and one of seven
 * per-kind suffixes.
 */
#include "ParameterTable.h"

const char* ParameterTable::stepKindSuffix (int kind) noexcept
{
    static const char* const suffixes[] = { "note", "oct", "velo", "gate", "prob", "tie", "mute" };
    // Any kind outside 0..6, numStepKinds included, gets an empty suffix instead of reading past
    // the table.
    return juce::isPositiveAndBelow (kind, (int) numStepKinds) ? suffixes[kind] : "";
}

juce::String ParameterTable::stepParameterID (int step1Based, int kind)
{
    // Step 3 with kind oct gives "zentra_row1_step3oct"; the step number is used as given,
    // unchecked.
    return "zentra_row1_step" + juce::String (step1Based) + stepKindSuffix (kind);
}
