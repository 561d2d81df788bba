#pragma once
// A clock and display for the interpolation tests: time moves only when a test (or a wait of
// the code under test) moves it; the display reports 60 Hz, no scan position, swap interval 1.
#include "gfx/interp/clock_seam.h"
#include "types.h"

namespace ifc {

inline s64 g_now = 0;

inline s64 fakeNow(void) {
    return g_now;
}
inline void fakeSleep(s64 due) {
    g_now = g_now < due ? due : g_now;
}
inline void fakeRelax(void) {
    g_now += 1;
}
inline int fakeRefresh60(void) {
    return 60000;
}
inline int fakeRefreshNone(void) {
    return 0;
}
inline double fakeScan(void) {
    return -1.0;
}
inline int fakeSwap(void) {
    return 1;
}

inline const InterpClock kClock60 = {fakeNow, fakeSleep, fakeRelax, fakeRefresh60, fakeScan, fakeSwap};

} // namespace ifc
