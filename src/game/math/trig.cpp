// Table-driven arc cosine, arc sine and atan2 of the game, and its ceiling and floor.
#include "game/math/trig.h"

#include "PR/gu.h"
#include "trunc.h"

#include <cmath>

const u16 table_1[62] = {
    32768, 32442, 32116, 31789, 31463, 31136, 30809, 30481, 30153, 29824, 29495, 29164, 28833,
    28501, 28167, 27832, 27496, 27159, 26820, 26480, 26138, 25793, 25447, 25099, 24749, 24396,
    24041, 23683, 23322, 22958, 22590, 22219, 21845, 21467, 21084, 20697, 20305, 19909, 19506,
    19098, 18684, 18263, 17835, 17399, 16954, 16501, 16037, 15563, 15077, 14577, 14063, 13532,
    12983, 12413, 11819, 11197, 10542, 9848,  9105,  8300,  7414,  0,
};
const u16 table_2[64] = {
    7414, 7355, 7296, 7237, 7176, 7116, 7055, 6993, 6931, 6868, 6805, 6741, 6676, 6611, 6546, 6479,
    6412, 6345, 6276, 6207, 6137, 6067, 5995, 5923, 5850, 5776, 5701, 5625, 5548, 5470, 5391, 5310,
    5229, 5146, 5062, 4976, 4889, 4801, 4711, 4619, 4525, 4430, 4332, 4232, 4130, 4025, 3917, 3806,
    3692, 3575, 3453, 3328, 3197, 3060, 2918, 2768, 2609, 2441, 2259, 2062, 1844, 1597, 1304, 922,
};
const u16 table_3[6] = {
    922, 798, 652, 461, 0, 0,
};

namespace {

constexpr f32 kPi = 3.14159265358979323846f;
constexpr f32 kHalfPi = 1.57079632679489661923f;
constexpr f32 kThreeHalfPi = 4.71238898038468985769f;
constexpr f32 kTwoPi = 6.28318530717958647692f;

// The interpolated arc cosine of |x| before the sign is applied (c - f), in pi/65535 units.
// Close to 1 the curve is steep, so the sample spacing narrows in two steps.
s32 acosMagnitude(s16 x) {
    s32 v = x < 0 ? -static_cast<s32>(x) : x; // 32768 for -32768: table_3's last pair, both 0
    const u16* table;
    s32 base, shift, mask;
    if (v >= 32736) {
        table = table_3, base = 32736, shift = 3, mask = 7;
    } else if (v >= 30720) {
        table = table_2, base = 30720, shift = 5, mask = 31;
    } else {
        table = table_1, base = 0, shift = 9, mask = 511;
    }
    s32 d = v - base;
    s32 i = d >> shift;
    s32 c = table[i];
    s32 f = ((d & mask) * (c - table[i + 1])) >> shift;
    return c - f;
}

// Inputs at or beyond +-1 clamp to +-32767; NaN (no place on the scale) counts as 0.
s16 toUnitScale(f32 v) {
    if (v >= 1.0f) {
        return 32767;
    }
    if (v <= -1.0f) {
        return -32767;
    }
    return static_cast<s16>(truncToS32(v * 32767.0f));
}

} // namespace

namespace game {

u16 acos(s16 x) {
    s32 g = acosMagnitude(x);
    return static_cast<u16>(x >= 0 ? g : 65535 - g);
}

s16 asin(s16 x) {
    s32 g = acosMagnitude(x);
    return static_cast<s16>(x >= 0 ? 32767 - g : g - 32768);
}

f32 acosf(f32 c) {
    return static_cast<f32>(acos(toUnitScale(c))) * kPi / 65535.0f;
}

f32 asinf(f32 s) {
    return static_cast<f32>(asin(toUnitScale(s))) * kPi / 65535.0f;
}

f32 atan2f(f32 y, f32 x) {
    if (y == 0.0f) {
        return x >= 0.0f ? 0.0f : kPi;
    }
    if (x == 0.0f) {
        return y > 0.0f ? kHalfPi : kThreeHalfPi;
    }
    f32 r = std::sqrt(x * x + y * y);
    if (y > x) {
        f32 a = acosf(x / r);
        return y < 0.0f ? kTwoPi - a : a;
    }
    f32 t = kHalfPi - acosf(y / r);
    if (x < 0.0f) {
        return kPi - t;
    }
    return t < 0.0f ? t + kTwoPi : t;
}

} // namespace game

s32 floorFloatToInt(f32 v) {
    s32 i = truncToS32(v);
    if (v < static_cast<f32>(i) && i != INT32_MIN) {
        i--;
    }
    return i;
}

f32 floorFloat(f32 v) {
    return static_cast<f32>(floorFloatToInt(v));
}

s32 ceilFloatToInt(f32 v) {
    s32 i = truncToS32(v);
    if (v > static_cast<f32>(i) && i != INT32_MAX) {
        i++;
    }
    return i;
}

f32 ceilFloat(f32 v) {
    return static_cast<f32>(ceilFloatToInt(v));
}

f32 modelGetBendStretchScale(f32 halfangle) {
    return std::sqrt(1.0f + __sinf(halfangle) / __cosf(halfangle));
}
