#pragma once
// Float to 32-bit integer conversion toward zero, defined for every input: values beyond
// the 32-bit range keep their sign at the range's end and NaN gives 0 (the host's
// instruction would give 0x80000000 for all three).
#include <cmath>

#include "types.h"

inline s32 truncToS32(f32 v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483648.0f) {
        return 0x7FFFFFFF;
    }
    if (v < -2147483648.0f) {
        return static_cast<s32>(0x80000000u);
    }
    return static_cast<s32>(v);
}
