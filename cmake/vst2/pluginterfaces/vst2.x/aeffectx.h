#pragma once

// VST2 interface for JUCE's VST2 client, on top of Debian's fst headers.
//
// fst declares the speaker arrangement with a flexible array of speakers, so its size is that
// of the two ints alone. JUCE sizes its copies of an arrangement by the classic layout, which
// has room for eight speakers inline; with fst's size it writes past the end of a heap block as
// soon as a host hands over a stereo arrangement, and the host crashes. The memory layout is the
// same in both, only the size differs, so we give the type its classic size.
#define VstSpeakerArrangement KvzFstSpeakerArrangement
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
