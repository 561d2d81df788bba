// Cents to pitch ratio in single precision.
#include "sdk/audio/bank.h"

f32 alCents2Ratio(s32 cents) {
    // The single-precision values nearest 2^(1/1200) and 2^(-1/1200), raised to the integer
    // power by squaring from the lowest bit up; the fixed order fixes the float result.
    f32 x = 1.00057781f;
    u32 n = static_cast<u32>(cents);
    if (cents < 0) {
        x = 0.999422550f;
        n = 0u - n;
    }
    f32 ratio = 1.0f;
    while (n != 0) {
        if ((n & 1u) != 0) {
            ratio *= x;
        }
        x *= x;
        n >>= 1;
    }
    return ratio;
}
