// Single-precision sine in radians, independent of the host's math library.
#include "PR/gu.h"
#include "guint.h"

#include <cmath>

// Takes away the nearest multiple of pi in two parts to keep precision, runs a polynomial on the
// remainder, and flips the sign when that multiple is odd.
extern "C" f32 __sinf(f32 x) noexcept {
    f64 dx = x;
    f64 ax = std::fabs(dx);
    if (std::isnan(dx)) {
        return x;
    }
    if (ax < gu::kTinyArg) {
        return x;
    }
    if (ax >= gu::kHugeArg) {
        return 0.0f;
    }
    f64 n = gu::roundHalfAway(dx * gu::kInvPi);
    f64 r = (dx - n * gu::kPiHi) - n * gu::kPiLo;
    f64 s = gu::sinPoly(r);
    if (static_cast<s64>(n) & 1) {
        s = -s;
    }
    return static_cast<f32>(s);
}
