#pragma once
// Shared by the graphics-utility modules only.
#include "types.h"

namespace gu {

constexpr f32 kDegToRad = static_cast<f32>(3.14159265358979323846 / 180.0);

// pi in two parts: the first has 25 significant bits, so n times it is exact in double
// for |n| < 2^28, which is why larger arguments are given up on.
constexpr f64 kPiHi = 3.1415926218032837;
constexpr f64 kPiLo = 3.178650954705639e-8;
constexpr f64 kInvPi = 0.3183098861837907;
constexpr f64 kHugeArg = 268435456.0;  // 2^28
constexpr f64 kTinyArg = 1.0 / 4096.0; // below this, sin x rounds to x in single precision

// Odd polynomial for sin r on [-pi/2, pi/2].
inline f64 sinPoly(f64 r) {
    f64 r2 = r * r;
    return r + r * r2 *
                   (-0.16666659550427756 +
                    r2 * (0.008333066246082155 + r2 * (-0.0001980960290193795 + r2 * 2.605780637968037e-6)));
}

// Nearest integer, halves away from zero.
inline f64 roundHalfAway(f64 v) {
    return v >= 0.0 ? static_cast<f64>(static_cast<s64>(v + 0.5))
                    : static_cast<f64>(static_cast<s64>(v - 0.5));
}

} // namespace gu
