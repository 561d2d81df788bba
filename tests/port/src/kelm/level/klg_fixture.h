#pragma once
// A keep record made by hand for the geometry pass and the hooks: five rooms with their file
// triangles, HD triangles on them and four pictures (opaque, cut-out, translucent, opaque).
//   room 1 at the origin: an opaque quad 0..100 (vertex scale 256)
//   room 2 at x 5000: an opaque triangle reaching 16,000 units out (vertex scale 1)
//   room 3 at x -3000: translucent triangles only (no primary list)
//   room 4 at z 9000: file triangles and no HD ones (hidden)
//   room 5: nothing (kept)
#include <cstdlib>
#include <cstring>

#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "kelm/kelm_rooms.h"
#include "kelm/level/kelm_level.h"
#include "kelm/level/klg_level.h"

namespace klgtest {

constexpr s32 kRooms = 6;
inline u8 g_proxy[4][32];

template <typename T> T* cnew(size_t n) {
    return static_cast<T*>(std::calloc(n, sizeof(T)));
}

struct Tri {
    f32 p[3][3];
};

inline void addFileTri(klg::KlgKeep& k, s32 room, const Tri& t) {
    KlmvFile& f = k.f;
    klmvFileAddTri(&f, room, &t.p[0][0]);
    klg::KlgFileTris& ft = k.ft;
    if (ft.n == ft.cap) {
        ft.cap = ft.cap ? ft.cap * 2 : 64;
        ft.tri = static_cast<f32(*)[3][3]>(std::realloc(ft.tri, size_t(ft.cap) * sizeof(f32[3][3])));
        ft.room = static_cast<s32*>(std::realloc(ft.room, size_t(ft.cap) * sizeof(s32)));
    }
    if (ft.pcount[room] == 0) {
        ft.pfirst[room] = ft.n;
    }
    ft.pcount[room]++;
    std::memcpy(ft.tri[ft.n], t.p, sizeof t.p);
    ft.room[ft.n++] = room;
}

inline void addHd(klg::KlgKeep& k, const Tri& t, s16 tex, u32 argb = 0xFF808080u) {
    KlmTri& o = k.tris[k.num++];
    o = KlmTri{};
    std::memcpy(o.pos, t.p, sizeof t.p);
    for (int c = 0; c < 3; c++) {
        o.uv[c][0] = c == 1 ? 1.0f : 0.0f; // one repeat across, whatever the size
        o.uv[c][1] = c == 2 ? 1.0f : 0.0f;
        o.argb[c] = argb;
    }
    o.tex = tex;
}

// Fills klg::s_keep (valid) for stage 9's row; the current stage becomes 9.
inline void makeKeep() {
    klg::resetForTest();
    g_CurrentStageToLoad = 9;
    g_MaxNumRooms = kRooms;
    klg::s_stage = 9;
    klg::s_built = 1;
    klg::KlgKeep& k = klg::s_keep;
    k.row = klg::rowFor(9);
    k.n = kRooms;
    k.ntex = 4;
    k.stand = cnew<void*>(5);
    k.alpha = cnew<u8>(5);
    k.soft = cnew<u8>(5);
    k.clampV = cnew<u8>(5);
    k.clampShift = cnew<s16>(5);
    k.edgeOk = cnew<u8>(5);
    k.waterPic = cnew<u8>(5);
    k.edgeFirst = cnew<s32>(5);
    k.edgeLast = cnew<s32>(5);
    for (int p = 0; p < 4; p++) {
        k.stand[p] = g_proxy[p];
    }
    k.alpha[1] = 1;
    k.alpha[2] = k.soft[2] = 1;
    klmvFileInit(&k.f, kRooms);
    k.ft.pfirst = cnew<s32>(kRooms);
    k.ft.pcount = cnew<s32>(kRooms);
    const f32 pos[kRooms][3] = {{0, 0, 0}, {0, 0, 0}, {5000, 0, 0}, {-3000, 0, 0}, {0, 0, 9000}, {0, 0, 0}};
    std::memcpy(k.f.pos, pos, sizeof pos);
    k.tris = cnew<KlmTri>(16);
    const Tri q1a{{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}}}, q1b{{{0, 0, 0}, {100, 0, 100}, {0, 0, 100}}};
    const Tri r2{{{5000, 0, 0}, {21000, 0, 0}, {5000, 0, 100}}};
    const Tri r3a{{{-3000, 0, 0}, {-2900, 0, 0}, {-2900, 0, 100}}},
        r3b{{{-3000, 0, 0}, {-2900, 0, 100}, {-3000, 0, 100}}};
    const Tri r4a{{{0, 0, 9000}, {100, 0, 9000}, {100, 0, 9100}}},
        r4b{{{0, 0, 9000}, {100, 0, 9100}, {0, 0, 9100}}};
    addFileTri(k, 1, q1a);
    addFileTri(k, 1, q1b);
    addFileTri(k, 2, r2);
    addFileTri(k, 3, r3a);
    addFileTri(k, 3, r3b);
    addFileTri(k, 4, r4a);
    addFileTri(k, 4, r4b);
    addHd(k, q1a, 0);
    addHd(k, q1b, 1);
    addHd(k, r2, 3);
    addHd(k, r3a, 2);
    addHd(k, r3b, 2);
    klmvFileFinish(&k.f);
    k.meshTris = u32(k.num);
    k.valid = 1;
}

} // namespace klgtest
