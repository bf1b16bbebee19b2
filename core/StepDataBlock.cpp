/*
 * Every step value of every kind starts at zero on construction.
 */
#include "StepDataBlock.h"

StepDataBlock::StepDataBlock()
{
    for (auto& kind : stepValues)
        for (auto& value : kind)
            value.store (0.0f, std::memory_order_relaxed);
}
