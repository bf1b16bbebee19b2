/*
 * Builds the IDs of the row-strip, per-step and set-all buttons by joining a fixed prefix, a kind
 * or number, and a tool suffix.
 */
#include "ComponentIdVocabulary.h"
#include "core/ParameterTable.h"

namespace ComponentIdVocabulary
{
    namespace
    {
        juce::String toolSuffix (bool clear)    { return clear ? "_rst" : "_rnd"; }
    }

    juce::String rowToolId (int stepKind, bool clear)
    {
        return juce::String ("seqmode2_rndrstrow_") + ParameterTable::stepKindSuffix (stepKind) + toolSuffix (clear);
    }

    juce::String stepToolId (int step1Based, bool clear)
    {
        // juce::String (int) writes no leading zero, so step 3 gives
        // "seqmode2_rndrststep_step3_rnd".
        return "seqmode2_rndrststep_step" + juce::String (step1Based) + toolSuffix (clear);
    }

    juce::String setAllButtonId (int operation)
    {
        return "setall_row1_button" + juce::String (operation);
    }
}
