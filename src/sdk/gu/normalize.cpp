// Vector normalisation in place.
#include "PR/gu.h"

#include <cmath>

void guNormalize(f32* x, f32* y, f32* z) {
    f32 len2 = *x * *x + *y * *y + *z * *z;
    // A zero vector has no direction; scaling it by 1/0 would fill the caller's matrix with
    // NaNs, so it is left as it is.
    if (len2 == 0.0f) {
        return;
    }
    f32 inv = 1.0f / std::sqrt(len2);
    *x *= inv;
    *y *= inv;
    *z *= inv;
}
