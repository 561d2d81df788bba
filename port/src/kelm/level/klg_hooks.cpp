// The hooks through which the game's background code meets the HD level: room sizes and data
// for the loader, fog on loaded lists, culling chosen by the camera probe, vertex scales and
// room centres, shots through cut-out pictures, and the room filter for debugging.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "kelm/level/kelm_level.h"
#include "kelm/level/klg_level.h"

namespace klg {

// Answers the game's background code from the HD level's records, and gives a neutral answer (0,
// null, 1.0 or the list unchanged) where no record applies. The per-room answers pass through
// roomOf and servedRoom, which tie s_rooms to the stage being played. kelmLevelTickCamera casts
// rays at the room shell and leaves its verdict in s_cullOutside; kelmLevelRoomCull reads that
// verdict, so the tick has to come before the rooms' lists for culling to fit the current camera.
// The debug switches come from environment variables, and resetHooksForTest clears the state the
// hooks keep.
s32 s_cullOutside = 0;
s32 s_firstTickLogged = -1;

} // namespace klg

using namespace klg;

namespace {

constexpr s32 kMaxDecisionLines = 16;
constexpr s32 kProbeCall = 300;

bool s_onlyParsed = false;
bool s_onlyOn = false;
bool s_only[256] = {};
s32 s_probeCalls = 0;
s32 s_lastDecision = -1;
s32 s_decisionLines = 0;

// The record of a room of the HD level built for the stage being played, or null.
const KlgRoom* roomOf(s32 room) {
    // s_rooms belongs to s_stage, so with another stage up a room number alone would pick a record
    // of the wrong level. Room 0 is refused because its record is empty.
    if (s_built != 1 || s_rooms == nullptr || room < 1 || room >= s_nrooms ||
        lvlGetCurrentStageToLoad() != s_stage) {
        return nullptr;
    }
    return &s_rooms[room];
}

const KlgRoom* servedRoom(s32 room) {
    const KlgRoom* r = roomOf(room);
    return r != nullptr && r->served ? r : nullptr;
}

bool levelHere(void) {
    return s_built == 1 && lvlGetCurrentStageToLoad() == s_stage;
}

// Rewrites the render modes of one list of `bytes` bytes (16-byte commands); the count changed.
s32 fogList(const u32* list, s32 bytes) {
    if (list == nullptr || bytes < 16) {
        return 0;
    }
    // The list is changed in place despite its const type, so it must lie in writable memory.
    // Bytes after the last whole command are ignored.
    Gfx_le* g = reinterpret_cast<Gfx_le*>(const_cast<u32*>(list));
    s32 changed = 0;
    for (s32 i = 0; i < bytes / 16; i++) {
        const u64 w0 = g[i].w0, w1 = g[i].w1;
        const bool renderMode =
            ((w0 >> 24) & 0xFF) == 0xB9 && (w0 & 0xFFFF) == 0x031D && ((w0 >> 32) & 0xFFFFFF) == 0;
        // 0xCCCC0000 picks the first cycle's blender inputs, the upper two bits of the top four
        // nibbles; the second cycle's bits and the low half are kept. A mode of 0x00552078 becomes
        // 0x00112078 and then 0xC8112078. A fogged mode no longer passes the test, so a second
        // call counts 0.
        if (renderMode && (w1 & 0xCCCC0000u) != 0xC8000000u) {
            g[i].w1 = (w1 & 0x3333FFFFu) | 0xC8000000u;
            changed++;
        }
    }
    return changed;
}

struct V3 {
    f64 x, y, z;
};
V3 sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
f64 dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 at(const f32* p) {
    return {p[0], p[1], p[2]};
}

// One ray against the level shell: 0 no hit, 1 nearest hit a front face, 2 a back face.
s32 shellRay(V3 o, V3 d) {
    f64 best = 1e9;
    s32 facing = 0;
    for (s32 r = 1; r < s_shellRooms; r++) {
        if (s_shellCount[r] <= 0) {
            continue;
        }
        // Slab test of the room's box over the range 0 to best: a box behind the origin or wholly
        // beyond the nearest hit so far is skipped without looking at its triangles.
        f64 t0 = 0, t1 = best;
        const f64 oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
        bool miss = false;
        for (int a = 0; a < 3 && !miss; a++) {
            const f64 inv = dd[a] != 0 ? 1.0 / dd[a] : 1e9;
            f64 n = (s_shellMin[r][a] - oo[a]) * inv, f = (s_shellMax[r][a] - oo[a]) * inv;
            if (n > f) {
                std::swap(n, f);
            }
            t0 = std::max(t0, n);
            t1 = std::min(t1, f);
            miss = t0 > t1;
        }
        if (miss) {
            continue;
        }
        for (s32 i = s_shellFirst[r]; i < s_shellFirst[r] + s_shellCount[r]; i++) {
            const V3 v0 = at(s_shellTri[i][0]), e1 = sub(at(s_shellTri[i][1]), v0),
                     e2 = sub(at(s_shellTri[i][2]), v0);
            const V3 p = cross(d, e2);
            const f64 det = dot(e1, p);
            // det is near 0 when the ray runs along the triangle's plane or the triangle has no
            // area; dividing by it would make u, v and t meaningless.
            if (std::fabs(det) < 1e-6) {
                continue;
            }
            const V3 s = sub(o, v0);
            const f64 u = dot(s, p) / det;
            if (u < 0 || u > 1) {
                continue;
            }
            const V3 k = cross(s, e1);
            const f64 v = dot(d, k) / det;
            if (v < 0 || u + v > 1) {
                continue;
            }
            const f64 t = dot(e2, k) / det;
            // Hits within 1 unit of the origin do not count. det > 0 means that the ray runs
            // against the normal e1 x e2: the triangle (0,0,0), (1,0,0), (0,1,0) met by the
            // direction (0,0,-1) gives det 1, a front face.
            if (t > 1 && t < best) {
                best = t;
                facing = det > 0 ? 1 : 2;
            }
        }
    }
    return facing;
}

void probeRooms(void) {
    const char* list = std::getenv("QF_KLPROBEROOMS");
    // Calls are counted only while the variable is set, and the test for equality lets the report
    // out once, on call 300.
    if (list == nullptr || *list == '\0' || ++s_probeCalls != kProbeCall) {
        return;
    }
    const char* p = list;
    while (*p != '\0') {
        char* end = nullptr;
        const long r = std::strtol(p, &end, 10);
        // Text that is not a number is stepped over one character at a time, so any separator will
        // do. A minus sign belongs to its number: 3-5 reads as 3 and then -5, which the range
        // check drops.
        if (end == p) {
            p++;
            continue;
        }
        p = end;
        const s32 rows = std::min(g_MaxNumRooms, bgRoomTableRows());
        if (r < 1 || r >= rows) {
            continue;
        }
        const s_room_info& ri = g_BgRoomInfo[r];
        // Read without roomOf's check of stage and build, so the report also shows records that
        // the hooks refuse; -1 in the line means no record.
        const KlgRoom* rec = s_rooms != nullptr && r < s_nrooms ? &s_rooms[r] : nullptr;
        sysLogPrintf(
            LOG_NOTE,
            "kelmlevel: live room %d: rendered %d loaded %d bounds (%.0f %.0f %.0f)..(%.0f %.0f %.0f) csize "
            "v%d p%d s%d served %d hidden %d",
            s32(r), ri.room_rendered, ri.model_bin_loaded, ri.minbounds.x, ri.minbounds.y, ri.minbounds.z,
            ri.maxbounds.x, ri.maxbounds.y, ri.maxbounds.z, ri.csize_point_index_binary,
            ri.csize_primary_DL_binary, ri.csize_secondary_DL_binary, rec ? rec->served : -1,
            rec ? rec->hidden : -1);
    }
}

} // namespace

s32 kelmLevelRoomNeed(s32 room) {
    const KlgRoom* r = servedRoom(room);
    if (r == nullptr) {
        return 0;
    }
    // An empty primary list still takes 16 bytes, for the one command kelmLevelRoomData hands out
    // in its place, so the two must change together. 100 vertices, 40 primary and no secondary
    // commands need 1600 + 0 + 640 + 32 = 2272 bytes.
    return s32(16 * r->nvtx + 16 * r->nsec + (r->npri > 0 ? 16 * r->npri : 16) + 32);
}

// Lends pointers into the room record, not copies: kind 0 is the vertices, 1 the primary list, 2
// the secondary list. Null with length 0 means there is nothing of that kind to give.
void* kelmLevelRoomData(s32 room, s32 kind, s32* len) {
    s32 n = 0;
    const void* p = nullptr;
    if (const KlgRoom* r = roomOf(room); r != nullptr && r->served) {
        if (kind == 0) {
            p = r->vtx;
            n = s32(16 * r->nvtx);
        } else if (kind == 1) {
            p = r->npri > 0 ? static_cast<const void*>(r->pri) : s_end;
            n = r->npri > 0 ? s32(16 * r->npri) : 16;
        } else if (kind == 2 && r->nsec > 0) {
            p = r->sec;
            n = s32(16 * r->nsec);
        }
    } else if (r != nullptr && r->hidden && kind == 1) {
        // A hidden room answers for kind 1 alone, with the shared list s_end; kelmLevelRoomNeed
        // gives 0 for it.
        p = s_end;
        n = 16;
    }
    if (len != nullptr) {
        *len = p != nullptr ? n : 0;
    }
    return const_cast<void*>(p);
}

void kelmLevelFogRoom(s32 room, const u32* primary, s32 primaryLen, const u32* secondary, s32 secondaryLen) {
    if (servedRoom(room) == nullptr) {
        return;
    }
    const s32 n = fogList(primary, primaryLen) + fogList(secondary, secondaryLen);
    const char* log = std::getenv("QF_KLROOMLOG");
    if (n > 0 && log != nullptr && *log != '\0') {
        sysLogPrintf(LOG_NOTE, "kelmlevel: room %d: %d render modes fogged (D1005)", room, n);
    }
}

s32 kelmLevelRoomSkip(s32 room) {
    if (!s_onlyParsed) {
        s_onlyParsed = true;
        const char* v = std::getenv("QF_KLONLYROOMS");
        if (v != nullptr && *v != '\0') {
            char buf[512];
            // strtok writes into its input, so it works on a copy and leaves the environment's
            // string whole; text past 511 characters is dropped.
            std::snprintf(buf, sizeof buf, "%s", v);
            for (char* tok = std::strtok(buf, ","); tok != nullptr; tok = std::strtok(nullptr, ",")) {
                char* end = nullptr;
                const long r = std::strtol(tok, &end, 10);
                if (end != tok && r >= 0 && r <= 255) {
                    s_only[r] = true;
                    s_onlyOn = true;
                }
            }
            if (s_onlyOn) {
                sysLogPrintf(LOG_NOTE, "kelmlevel: QF_KLONLYROOMS=%s: only those rooms drawn (D1004)", v);
            }
        }
    }
    // With the filter on, a number outside the table counts as not listed: for the list 3,7 room 3
    // gives 0, rooms 4 and 300 give 1. A list without a usable number leaves the filter off.
    return s_onlyOn && (room < 0 || room >= 256 || !s_only[room]) ? 1 : 0;
}

// Writes one or two commands and returns the place after them, so the caller needs space for two.
// Both culling bits (0x3000) are cleared first because the state left by earlier lists is not
// known here; back faces (0x2000) are culled only after an outside verdict.
Gfx_le* kelmLevelRoomCull(Gfx_le* gdl, s32 room) {
    if (gdl == nullptr || servedRoom(room) == nullptr) {
        return gdl;
    }
    *gdl++ = Gfx_le{0xB6000000u, 0x3000};
    if (s_cullOutside == 1) {
        *gdl++ = Gfx_le{0xB7000000u, 0x2000};
    }
    return gdl;
}

f32 portKelmRoomVtxScale(s32 room) {
    const KlgRoom* r = servedRoom(room);
    return r != nullptr && r->vs > 0.0f ? r->vs : 1.0f;
}

s32 portKelmRoomCentreCon(s32 room, f32 out[3]) {
    // Works from the shell, not the records, so a room that is not served can have a centre too.
    // The negated comparison refuses an inverted box and NaN alike; -100 to 300 gives 100 on its
    // axis.
    if (!levelHere() || s_shellMin == nullptr || room < 1 || room >= s_shellRooms || out == nullptr ||
        !(s_shellMin[room][0] <= s_shellMax[room][0])) {
        return 0;
    }
    for (int a = 0; a < 3; a++) {
        out[a] = (s_shellMin[room][a] + s_shellMax[room][a]) / 2;
    }
    return 1;
}

s32 kelmLevelTilePassesShots(u64 w1) {
    // 0 is refused first so that a null entry in s_passTiles cannot match.
    if (w1 == 0 || !levelHere() || s_passTiles == nullptr) {
        return 0;
    }
    for (s32 i = 0; i < s_npass; i++) {
        if (u64(reinterpret_cast<uintptr_t>(s_passTiles[i])) == w1) {
            return 1;
        }
    }
    return 0;
}

void kelmLevelTickCamera(s32 authored, const void* view, const void* projection, f32 scale) {
    // 1
    probeRooms();
    // 2
    s_cullOutside = 0;
    const f32* v = static_cast<const f32*>(view);
    const f32* pr = static_cast<const f32*>(projection);
    // A return from here on leaves s_cullOutside at 0, so both sides are drawn when the camera
    // cannot be judged. pr[0] and pr[5] are divisors further down.
    if (!authored || !levelHere() || s_shellRooms <= 0 || v == nullptr || pr == nullptr || !(scale > 0.0f) ||
        pr[0] == 0.0f || pr[5] == 0.0f) {
        return;
    }
    // 3: the rows of R^-1 are the camera's axes in the world
    f64 R[3][3];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            R[i][j] = v[4 * i + j];
        }
    }
    const f64 det = R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) -
                    R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
                    R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
    if (std::fabs(det) < 1e-12) {
        return;
    }
    f64 I[3][3];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            // Taking the indices cyclically gives the cofactors their signs: I[0][1] is (R[2][1] *
            // R[0][2] - R[2][2] * R[0][1]) / det.
            I[i][j] = (R[i1][j1] * R[i2][j2] - R[i1][j2] * R[i2][j1]) / det;
        }
    }
    const f64 T[3] = {v[12], v[13], v[14]};
    V3 eye;
    f64* e = &eye.x;
    for (int j = 0; j < 3; j++) {
        // The view takes a point p to p * R + T, so the eye, which lands on 0, is -T * R^-1; the
        // division by scale brings it into the shell's units.
        e[j] = -(T[0] * I[0][j] + T[1] * I[1][j] + T[2] * I[2][j]) / scale;
    }
    V3 axis[3];
    for (int i = 0; i < 3; i++) {
        axis[i] = {I[i][0], I[i][1], I[i][2]};
        const f64 len = std::sqrt(dot(axis[i], axis[i]));
        if (len < 1e-6) {
            return;
        }
        axis[i] = {axis[i].x / len, axis[i].y / len, axis[i].z / len};
    }
    const V3 right = axis[0], up = axis[1], back = axis[2];
    // 4 to 6
    s32 hits = 0, backs = 0;
    // 1 / pr[0] and 1 / pr[5] are half the view's width and height at distance 1. The 8 by 6 rays
    // pass through the middles of equal screen tiles: x = 0 lies at -0.875 of the half width, x =
    // 7 at +0.875.
    const f64 kx = std::fabs(1.0 / pr[0]), ky = std::fabs(1.0 / pr[5]);
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 8; x++) {
            const f64 sx = ((x + 0.5) / 8 * 2 - 1) * kx, sy = ((y + 0.5) / 6 * 2 - 1) * ky;
            V3 d = {sx * right.x + sy * up.x - back.x, sx * right.y + sy * up.y - back.y,
                    sx * right.z + sy * up.z - back.z};
            const f64 len = std::sqrt(dot(d, d));
            if (len >= 1e-6) {
                d = {d.x / len, d.y / len, d.z / len};
            }
            const s32 h = shellRay(eye, d);
            hits += h != 0 ? 1 : 0;
            backs += h == 2 ? 1 : 0;
        }
    }
    // Outside takes at least 8 hits with two thirds of them back faces. Of 30 hits, 20 backs are
    // enough and 19 are not; 7 hits mean inside whatever they met.
    const s32 outside = hits >= 8 && 3 * backs >= 2 * hits ? 1 : 0;
    s_cullOutside = outside;
    // 7
    if (s_stage != s_firstTickLogged) {
        s_firstTickLogged = s_stage;
        sysLogPrintf(LOG_NOTE,
                     "kelmlevel: first authored-camera tick: %d of 48 rays hit the level, %d backs -> %s",
                     hits, backs, outside ? "outside" : "inside");
    } else if (outside != s_lastDecision && s_decisionLines < kMaxDecisionLines) {
        // This count is not reset when the stage changes, so the stages share the 16 lines.
        s_decisionLines++;
        sysLogPrintf(
            LOG_NOTE, "kelmlevel: authored camera %s the level (%d of 48 rays hit, %d backs): HD rooms %s",
            outside ? "outside" : "inside", hits, backs, outside ? "cull back faces" : "draw both sides");
    }
    s_lastDecision = outside;
}

namespace klg {

// Clearing s_onlyParsed makes the next kelmLevelRoomSkip read the environment again, and clearing
// s_probeCalls lets the room report run once more.
void resetHooksForTest(void) {
    s_onlyParsed = false;
    s_onlyOn = false;
    std::memset(s_only, 0, sizeof s_only);
    s_probeCalls = 0;
    s_lastDecision = -1;
    s_decisionLines = 0;
    s_cullOutside = 0;
    s_firstTickLogged = -1;
}

} // namespace klg
