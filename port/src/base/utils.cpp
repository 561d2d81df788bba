// Small helpers shared by host code.
#include "base/utils.h"

// Limits a number to lo..hi inclusive; lo is tested first, so it wins when v is below both.
int clampi(int v, int lo, int hi) {
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}

// A NaN v fails both comparisons and comes back unchanged.
float clampf(float v, float lo, float hi) {
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}
