#pragma once

// Both fst headers define the whole interface; the fixes live in aeffectx.h.
#include "aeffectx.h"
