#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A named-knob look that every panel owns but no control of this edition carries;
    it draws as the base does. */
class KvZENTRA_CLAF_KnobWithNameLabel : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_KnobWithNameLabel() = default;
    ~KvZENTRA_CLAF_KnobWithNameLabel() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_KnobWithNameLabel)
};
