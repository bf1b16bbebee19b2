#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** An LFO-knob look that every panel owns but no control of this edition carries;
    it draws as the base does. */
class KvZENTRA_CLAF_LfoKnob : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_LfoKnob() = default;
    ~KvZENTRA_CLAF_LfoKnob() override = default;

private:
    juce::StringArray rateTexts;    // never filled in this edition

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_LfoKnob)
};
