#pragma once
// Table-driven trigonometry and rounding helpers of the game. The arc cosine and everything
// built on it (arc sine, atan2) use three interpolated tables, not the host's math library,
// so results are the same on every build and machine.
//
// The names that the host's C library also uses live in namespace game, so the port's own
// code keeps the library functions and game code says which one it means.
#include "types.h"

// Arc cosine tables, output unit pi/65535; entry = nearest integer to
// acos(x / 32768) * 65535 / pi at each sample point x.
extern const u16 table_1[62]; // x = 512 i, i = 0..60; the last entry is never read
extern const u16 table_2[64]; // x = 30720 + 32 i, i = 0..63
extern const u16 table_3[6];  // x = 32736 + 8 i, i = 0..4; the last entry is never read

namespace game {

// x in units of 1/32767, result in units of pi/65535 (65535 is pi).
u16 acos(s16 x);
// Result in units of pi/65535 (32767 is about pi/2).
s16 asin(s16 x);
// Radians through the 16-bit functions; inputs beyond +-1 clamp; NaN counts as 0.
f32 acosf(f32 c);
f32 asinf(f32 s);
// Angle of the vector (x, y) in [0, 2pi).
f32 atan2f(f32 y, f32 x);

} // namespace game

// An angle one turn away at most, brought into [0, 2pi); a difference into (-pi, pi].
inline f32 angleWrapTurn(f32 a) {
    constexpr f32 kTurn = 6.28318530717958647692f;
    if (a >= kTurn) {
        a -= kTurn;
    } else if (a < 0.0f) {
        a += kTurn;
    }
    return a;
}
inline f32 angleWrapHalfTurn(f32 a) {
    constexpr f32 kHalf = 3.14159265358979323846f, kTurn = 6.28318530717958647692f;
    if (a > kHalf) {
        a -= kTurn;
    } else if (a <= -kHalf) {
        a += kTurn;
    }
    return a;
}

// Ceiling and floor through a 32-bit integer (values beyond it saturate, NaN gives 0).
f32 ceilFloat(f32 v);
s32 ceilFloatToInt(f32 v);
f32 floorFloat(f32 v);
s32 floorFloatToInt(f32 v);

// sqrt(1 + sin(halfangle) / cos(halfangle)), for the model matrix builders.
f32 modelGetBendStretchScale(f32 halfangle);
