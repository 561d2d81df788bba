// Single-precision cosine in radians, independent of the host's math library.
#include "PR/gu.h"
#include "guint.h"

#include <cmath>

extern "C" f32 __cosf(f32 x) noexcept {
    f64 ax = std::fabs(static_cast<f64>(x));
    if (std::isnan(ax)) {
        return x;
    }
    if (ax < gu::kTinyArg) {
        // cos x lies within x^2 / 2 < 2^-25 of 1 here, nearer 1 than any other float (what the
        // reduction below gives too, for every such argument).
        return 1.0f;
    }
    if (ax >= gu::kHugeArg) {
        return 0.0f;
    }
    // cos x = sin(|x| + pi/2): reduce by (n - 1/2) pi and flip the sign for odd n.
    f64 n = gu::roundHalfAway(ax * gu::kInvPi + 0.5);
    f64 h = n - 0.5;
    f64 r = (ax - h * gu::kPiHi) - h * gu::kPiLo;
    f64 c = gu::sinPoly(r);
    if (static_cast<s64>(n) & 1) {
        c = -c;
    }
    return static_cast<f32>(c);
}
