#pragma once
// Small scenes for the HD geometry tests: triangles by their corners and a picture table.
#include <initializer_list>

#include "kelm/level/klm_tri.h"

namespace klmtest {

inline KlmTri tri(std::initializer_list<f32> c, s16 tex = 1, u32 argb = 0xFF808080) {
    KlmTri t{};
    auto it = c.begin();
    for (s32 k = 0; k < 3; k++) {
        for (s32 a = 0; a < 3; a++) {
            t.pos[k][a] = *it++;
        }
        t.argb[k] = argb;
    }
    t.tex = tex;
    return t;
}

// A grid that frees itself.
struct Grid {
    KlmGrid g{};
    Grid() = default;
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    ~Grid() { klmGridFree(&g); }
};

// Pictures 0..7: 2 and 3 are cut-outs, 4 is soft (blended).
struct Pics {
    u8 alpha[8] = {0, 0, 1, 1, 1, 0, 0, 0};
    u8 soft[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    u8 clampV[8] = {};
    s16 clampShift[8] = {};
    u8 edgeOk[8] = {};
    s32 edgeFirst[8] = {};
    s32 edgeLast[8] = {};
    KlmPics p{8, alpha, soft, clampV, clampShift, edgeOk, edgeFirst, edgeLast, nullptr};
    Pics() = default;
    Pics(const Pics&) = delete;
    Pics& operator=(const Pics&) = delete;
};

} // namespace klmtest
