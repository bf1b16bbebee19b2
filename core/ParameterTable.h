#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The seven values every step of the row carries, in the order of their IDs,
    their display-name words and the engine's step arrays. */
enum StepKind
{
    note = 0,
    oct,
    velo,
    gate,
    prob,
    tie,
    mute,
    numStepKinds
};

/** Index layout and fixed facts of the host parameter set. */
namespace ParamLayout
{
    constexpr int numParameters = 130;
    constexpr int numSteps = 16;
    constexpr int firstStepIndex = 3;

    constexpr int stepIndex (int step1Based, int kind) noexcept
    {
        return firstStepIndex + numStepKinds * (step1Based - 1) + kind;
    }

    constexpr int seqDir = 115;
    constexpr int seqSpeed = 116;
    constexpr int seqStepSize = 117;
    constexpr int seqStartStep = 118;
    constexpr int root = 119;
    constexpr int scale = 120;
    constexpr int knobRange = 121;
    constexpr int globalOct = 122;
    constexpr int transpose = 123;
    constexpr int swingPolarity = 124;
    constexpr int swingAmount = 125;
    constexpr int midiTranspose = 126;
    constexpr int midiChannel = 127;
    constexpr int midiMute = 128;
    constexpr int midiChannelLock = 129;

    /** Version hint handed to hosts (AU/VST3) with every parameter ID. */
    constexpr int parameterVersionHint = 1;
}

/** How a parameter's raw value is read (KvWholeValue): as it is, as a whole number, as a switch
    on above 0, or as a switch on from 0.5. */
enum class ParamValueKind
{
    continuous,
    whole,
    onOff,
    onFromHalf
};

/** Whether a switch parameter of the given kind is on at a raw value. */
bool isSwitchOn (ParamValueKind kind, float raw) noexcept;

/** The parameter set as one table: IDs, display names (also the labels),
    ranges and raw defaults, built once by the processor. */
struct ParameterTable
{
    juce::StringArray paramIDs;
    juce::StringArray paramNames;
    juce::Array<juce::NormalisableRange<float>> paramRanges;
    juce::Array<float> paramDefaults;
    juce::Array<ParamValueKind> paramValueKinds;
    juce::StringArray stepKindNames;

    /** The ID suffix of each StepKind ("note" .. "mute"). */
    static const char* stepKindSuffix (int kind) noexcept;

    /** "zentra_row1_step" + step + suffix. */
    static juce::String stepParameterID (int step1Based, int kind);
};
