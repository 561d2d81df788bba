// The HD level's geometry pass: the kept triangles dealt into the game's rooms and written as one
// HD room record per room, the pass tiles, the level shell and the rooms dump.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/system.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_stream.h"
#include "game/stage/lv.h"
#include "kelm/kelm_backdrop.h"
#include "kelm/kelm_rooms.h"
#include "kelm/level/kelm_level.h"
#include "kelm/level/klg_level.h"

namespace klg {

// Builds HD room records from the triangles kept in s_keep and publishes them in shared state such
// as s_rooms, the s_shell arrays and s_passTiles. geometry() copies the kept triangles, closes
// door gaps when doors are given, marks and deals the copy through a grid, then turns each room's
// share into vertices and two command lists. A room that gets no record stays with the file's
// version. The kept data must be valid on entry, and a rerun throws away the earlier result first.
// resetRoomLoads() belongs after a successful run, since it reads the served flags to find room
// blocks that are now too small.
const u32 s_geModes[5] = {0x0C192078, 0x0C193078, 0x0C1849D8, 0x0C192D58, 0x0C184DD8};

namespace {

// An empty value counts as unset, but any other text turns the switch on, so a value of "0" does
// too.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// QF_KLVSMAX as an integer, 256 when unset.
s32 vsCap(void) {
    // Text that is not a number gives 0 through atoi, and vertexScale then stays at 1.
    const char* v = std::getenv("QF_KLVSMAX");
    return v != nullptr && *v != '\0' ? std::atoi(v) : 256;
}

// The vertex scale of a room whose farthest corner lies `reach` from its position.
f32 vertexScale(f32 reach) {
    // Fixes every room at scale 1, whatever its reach or the cap.
    if (envSet("QF_KLNOVSCALE")) {
        return 1.0f;
    }
    const s32 cap = vsCap();
    f32 vs = 1.0f;
    // Doubles while the scaled reach stays under 32000, a little below the signed 16-bit limit of
    // 32767. With the default cap, reach 1000 stops at 16, because 32 would give exactly 32000;
    // reach 100 goes all the way to 256. Eight doublings make 256 the ceiling even when the cap is
    // set higher, and a reach of 16000 or more stays at 1.
    for (s32 i = 0; i < 8 && 2.0f * vs <= f32(cap) && reach * 2.0f * vs < 32000.0f; i++) {
        vs *= 2.0f;
    }
    return vs;
}

// Returns zeroed memory and asks for at least one element, so a null result means the allocation
// failed and not that the count was zero. The caller releases it with std::free.
template <typename T> T* allocN(size_t n) {
    return static_cast<T*>(std::calloc(n > 0 ? n : 1, sizeof(T)));
}

// The pass's owned working memory, freed on every path.
struct Pass {
    KlmTri* work = nullptr;
    s32 count = 0, cap = 0;
    KlmvBackdrop bd{};
    KlmGrid grid{};
    KlmvDeal deal{};
    // Stays 0 until klmvDeal has succeeded, so the destructor passes no room count for a deal that
    // was never completed.
    s32 dealRooms = 0;
    u8* hidden = nullptr;
    s32* opq = nullptr;
    s32* xlu = nullptr;
    // Runs on each return from geometry(), early failures included. Members start null or zeroed,
    // so a run that stops halfway can be torn down the same way as a full one. Anything that must
    // outlive the pass has to be kept outside this struct.
    ~Pass() {
        std::free(work);
        klmvBackdropFree(&bd);
        klmGridFree(&grid);
        klmvDealFree(&deal, dealRooms);
        std::free(hidden);
        std::free(opq);
        std::free(xlu);
    }
};

void writeDump(const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        sysLogPrintf(LOG_WARNING, "kelmlevel: cannot write the rooms dump %s", path);
        return;
    }
    const KlgKeep& k = s_keep;
    // Splitting the value by shifts gives little-endian output on any host; the 64-bit and float
    // writers both go through this one.
    const auto u32le = [&](u32 v) {
        const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    const auto u64le = [&](u64 v) {
        u32le(u32(v));
        u32le(u32(v >> 32));
    };
    const auto f32le = [&](f32 v) {
        u32 b;
        // Copies the bit pattern; a plain cast would convert the number and lose its fraction.
        std::memcpy(&b, &v, 4);
        u32le(b);
    };
    s32 served = 0;
    // The count goes into the header ahead of the records, so it has to be known before the first
    // one is written.
    for (s32 r = 1; r < s_nrooms; r++) {
        served += s_rooms[r].served;
    }
    std::fwrite("KBRD", 1, 4, f);
    u32le(1);
    u32le(u32(served));
    u32le(u32(k.ntex));
    for (s32 p = 0; p < k.ntex; p++) {
        u64le(u64(reinterpret_cast<uintptr_t>(k.stand[p]))); // a host address: a developer's switch
        u32le(u32(p));
    }
    for (s32 r = 1; r < s_nrooms; r++) {
        const KlgRoom& rec = s_rooms[r];
        if (!rec.served) {
            continue;
        }
        u32le(u32(r));
        for (int a = 0; a < 3; a++) {
            f32le(k.f.pos[r][a]);
        }
        u32le(rec.nvtx);
        u32le(rec.npri);
        u32le(rec.nsec);
        for (u32 i = 0; i < rec.nvtx; i++) {
            const KlmVtx& v = rec.vtx[i];
            // Each vertex takes 16 bytes: position in 0 to 5, flag in 6 and 7, texture coordinates
            // in 8 to 11, and the four cn bytes copied as they are into 12 to 15.
            u8 b[16];
            for (int a = 0; a < 3; a++) {
                b[2 * a] = u8(u16(v.ob[a]));
                b[2 * a + 1] = u8(u16(v.ob[a]) >> 8);
            }
            b[6] = u8(v.flag);
            b[7] = u8(v.flag >> 8);
            for (int a = 0; a < 2; a++) {
                b[8 + 2 * a] = u8(u16(v.tc[a]));
                b[9 + 2 * a] = u8(u16(v.tc[a]) >> 8);
            }
            std::memcpy(b + 12, v.cn, 4);
            std::fwrite(b, 1, 16, f);
        }
        // The primary list comes first, and the reader splits the two by the counts written above.
        // Each command is two 64-bit words.
        for (const auto& [list, n] : {std::pair{rec.pri, rec.npri}, std::pair{rec.sec, rec.nsec}}) {
            for (u32 i = 0; i < n; i++) {
                u64le(list[i].w0);
                u64le(list[i].w1);
            }
        }
    }
    const bool ok = std::fclose(f) == 0;
    if (ok) {
        sysLogPrintf(LOG_NOTE, "kelmlevel: rooms dumped to %s", path);
    }
}

// The state line of one room (door pass only).
void roomLine(s32 r, const char* state, s32 dealt, s32 fileTris, const KlmvFile& f) {
    sysLogPrintf(LOG_NOTE,
                 "kelmlevel: room %d %s: %d dealt, %d file tris, box (%.0f %.0f %.0f)..(%.0f %.0f %.0f)", r,
                 state, dealt, fileTris, f.bbmin[r][0], f.bbmin[r][1], f.bbmin[r][2], f.bbmax[r][0],
                 f.bbmax[r][1], f.bbmax[r][2]);
}

// Step 16: every room's primary-list file triangles, grouped by room, with its file box.
void buildShell(const KlgKeep& k) {
    // The triangles are packed in room order, with a first index and a count per room. Primary
    // counts of 5, 0 and 3 for rooms 1 to 3 give first indices 0, 5 and 5.
    const s32 n = k.n;
    s64 total = 0;
    for (s32 r = 1; r < n; r++) {
        total += k.ft.pcount[r];
    }
    s_shellTri = static_cast<f32(*)[3][3]>(std::malloc(size_t(total > 0 ? total : 1) * sizeof(f32[3][3])));
    s_shellFirst = allocN<s32>(size_t(n));
    s_shellCount = allocN<s32>(size_t(n));
    s_shellMin = static_cast<f32(*)[3]>(std::malloc(size_t(n) * sizeof(f32[3])));
    s_shellMax = static_cast<f32(*)[3]>(std::malloc(size_t(n) * sizeof(f32[3])));
    // Leaves before s_shellRooms is set. The caller does not check for this, so the room records
    // are still used when the shell could not be allocated.
    if (!s_shellTri || !s_shellFirst || !s_shellCount || !s_shellMin || !s_shellMax) {
        return;
    }
    s32 at = 0;
    for (s32 r = 0; r < n; r++) {
        std::memcpy(s_shellMin[r], k.f.bbmin[r], sizeof(f32[3]));
        std::memcpy(s_shellMax[r], k.f.bbmax[r], sizeof(f32[3]));
        // Room 0 gets its box copied but no triangles; its first index and count keep the zeroes
        // from allocN.
        if (r == 0) {
            continue;
        }
        s_shellFirst[r] = at;
        s_shellCount[r] = k.ft.pcount[r];
        if (k.ft.pcount[r] > 0) {
            // One copy is enough because a room's primary triangles lie side by side in the file
            // array, starting at pfirst.
            std::memcpy(s_shellTri[at], k.ft.tri[k.ft.pfirst[r]], size_t(k.ft.pcount[r]) * sizeof(f32[3][3]));
        }
        at += k.ft.pcount[r];
    }
    // Set last, once all five arrays are filled.
    s_shellRooms = n;
}

// QF_KLPROBEROOM: the HD triangles near one room's file box, its file triangles and a total.
void probeRoom(const KlgKeep& k, const KlmTri* tris, s32 count, const u8* hidden) {
    const char* v = std::getenv("QF_KLPROBEROOM");
    // An unset or non-numeric value gives 0, which the range check turns away because real rooms
    // start at 1.
    const s32 r = v != nullptr ? std::atoi(v) : 0;
    if (r < 1 || r >= k.n) {
        return;
    }
    const KlmvFile& f = k.f;
    s32 lines = 0, near = 0, dealt = 0;
    for (s32 i = 0; i < count; i++) {
        const KlmTri& t = tris[i];
        f32 mid[3];
        bool inside = true;
        for (int a = 0; a < 3; a++) {
            mid[a] = (t.pos[0][a] + t.pos[1][a] + t.pos[2][a]) / 3;
            // Tests the triangle's midpoint, not its corners, against the file box widened by 30
            // units on every side.
            inside = inside && mid[a] >= f.bbmin[r][a] - 30 && mid[a] <= f.bbmax[r][a] + 30;
        }
        if (!inside) {
            continue;
        }
        near++;
        // Counts only the triangles that passed the box test, so the total can be lower than the
        // number dealt to the room.
        dealt += t.room == r ? 1 : 0;
        // Only the first 120 matches are printed, while the closing totals still cover all of
        // them.
        if (lines++ < 120) {
            f32 n[3] = {};
            const f32 area = klm_tri_normal(&t, n);
            sysLogPrintf(LOG_NOTE,
                         "kelmlevel: probe %d: tri %d mid (%.0f %.0f %.0f) n (%.2f %.2f %.2f) area %.0f -> "
                         "room %d tex "
                         "%d%s%s",
                         r, i, mid[0], mid[1], mid[2], n[0], n[1], n[2], area, t.room, t.tex,
                         t.room < k.n && hidden[t.room] ? " HIDDEN" : "", t.room == 0 ? " UNDEALT" : "");
        }
    }
    for (s32 i = 0; i < k.ft.n; i++) {
        if (k.ft.room[i] == r) {
            const f32(*c)[3] = k.ft.tri[i];
            sysLogPrintf(LOG_NOTE,
                         "kelmlevel: probe %d: file tri (%.0f %.0f %.0f)(%.0f %.0f %.0f)(%.0f %.0f %.0f)", r,
                         c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]);
        }
    }
    sysLogPrintf(LOG_NOTE, "kelmlevel: probe %d: %d Vosk tris in its box, %d dealt to it", r, near, dealt);
}

// QF_KLPROBEBOX: every HD and file triangle with a corner in the box.
void probeBox(const KlgKeep& k, const KlmTri* tris, s32 count) {
    const char* v = std::getenv("QF_KLPROBEBOX");
    f32 b[6];
    // Takes three minimums followed by three maximums, separated by commas; with fewer than six
    // numbers nothing is logged.
    if (v == nullptr || std::sscanf(v, "%f,%f,%f,%f,%f,%f", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
        return;
    }
    const auto in = [&](const f32* p) {
        return p[0] >= b[0] && p[0] <= b[3] && p[1] >= b[1] && p[1] <= b[4] && p[2] >= b[2] && p[2] <= b[5];
    };
    for (s32 i = 0; i < count; i++) {
        const KlmTri& t = tris[i];
        if (in(t.pos[0]) || in(t.pos[1]) || in(t.pos[2])) {
            sysLogPrintf(LOG_NOTE,
                         "PB B %d %d %d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %d uv %.6f %.6f %.6f "
                         "%.6f %.6f %.6f",
                         i, t.room, t.tex, t.pos[0][0], t.pos[0][1], t.pos[0][2], t.pos[1][0], t.pos[1][1],
                         t.pos[1][2], t.pos[2][0], t.pos[2][1], t.pos[2][2], t.blend, t.uv[0][0], t.uv[0][1],
                         t.uv[1][0], t.uv[1][1], t.uv[2][0], t.uv[2][1]);
        }
    }
    for (s32 i = 0; i < k.ft.n; i++) {
        const f32(*c)[3] = k.ft.tri[i];
        if (in(c[0]) || in(c[1]) || in(c[2])) {
            const s32 r = k.ft.room[i];
            // A file triangle is primary when its index falls inside its room's primary run; the
            // rest of the room's triangles are secondary.
            const bool pri = i >= k.ft.pfirst[r] && i < k.ft.pfirst[r] + k.ft.pcount[r];
            sysLogPrintf(LOG_NOTE, "PB F %d %d %s %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f", i, r,
                         pri ? "pri" : "sec", c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0],
                         c[2][1], c[2][2]);
        }
    }
}

// Drops whatever was built so far and returns 0, so geometry() can end with a single return
// statement. The working memory is left to Pass.
s32 fail(const char* dir) {
    sysLogPrintf(LOG_WARNING, "kelmlevel: %s: could not build; the file's rooms are kept", dir);
    freeRooms();
    return 0;
}

} // namespace

// Returns 1 once the records are in place, and 0 when the kept data is invalid or a needed step
// fails. A null doors pointer means the plain pass; a non-null one adds gap closing and the
// per-room logging. A single room running out of memory is not a failure here: that room falls
// back to the file's version and the rest go on.
s32 geometry(const KldDoorIn* doors, s32 ndoors) {
    // 1
    freeRooms();
    KlgKeep& k = s_keep;
    if (!k.valid) {
        return 0;
    }
    const char* dir = s_rows[k.row].dir;
    const s32 n = k.n;
    const KlmvFile& f = k.f;
    Pass p;
    // 2
    p.cap = k.num + 1;
    p.work = allocN<KlmTri>(size_t(p.cap));
    if (p.work == nullptr) {
        return fail(dir);
    }
    // Works on a copy because the following steps change the triangles, and a later door pass has
    // to start again from the untouched kept ones.
    std::memcpy(p.work, k.tris, size_t(k.num) * sizeof(KlmTri));
    // These arrays belong to the kept data and outlast a run, so values from an earlier pass are
    // cleared before the clamp step.
    std::memset(k.clampV, 0, size_t(k.ntex) + 1);
    std::memset(k.clampShift, 0, (size_t(k.ntex) + 1) * sizeof(s16));
    KlmPics pics{k.ntex + 1, k.alpha,     k.soft,     k.clampV, k.clampShift,
                 k.edgeOk,   k.edgeFirst, k.edgeLast, nullptr};
    // 3, 4
    p.count = klmvTakeBackdrop(p.work, k.num, &f, &p.bd);
    klmClampCutouts(p.work, p.count, &pics);
    // 5
    s32 pulled = 0, reveals = 0;
    // Must come before the bounds and the grid, since it moves vertices and can add triangles. The
    // array, count and capacity go in by address so that it can grow them.
    if (doors != nullptr && ndoors > 0) {
        pulled = kldCloseDoorGaps(&p.work, &p.count, &p.cap, doors, ndoors, &reveals);
    }
    // 6
    f32 lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (s32 i = 0; i < p.count; i++) {
        for (int c = 0; c < 3; c++) {
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], p.work[i].pos[c][a]);
                hi[a] = std::max(hi[a], p.work[i].pos[c][a]);
            }
        }
    }
    f32 diag = 0.0f;
    // With no triangles the inverted start box would give a huge diagonal, so it stays 0. A level
    // spanning 300 by 400 by 0 gives 500.
    if (p.count > 0) {
        const f64 dx = f64(hi[0]) - lo[0], dy = f64(hi[1]) - lo[1], dz = f64(hi[2]) - lo[2];
        diag = f32(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // 7
    if (!klmGridBuild(&p.grid, p.work, p.count)) {
        return fail(dir);
    }
    klmMarkBacked(p.work, p.count, &p.grid, &pics);
    klmMarkFights(p.work, p.count, &p.grid, &pics);
    klmMarkDecals(p.work, p.count, &p.grid, &pics);
    // 8
    if (!klmvDeal(p.work, p.count, &f, &p.bd, &p.deal)) {
        return fail(dir);
    }
    p.dealRooms = f.nrooms;
    p.hidden = allocN<u8>(size_t(n));
    if (p.hidden == nullptr) {
        return fail(dir);
    }
    klmvHidden(&f, &p.deal, &p.grid, fileTrisOf, &k, p.hidden);
    const auto fileCount = [&](s32 r) { return f.ntris[r]; };
    // 9
    if (doors != nullptr) {
        const bool roomLog = envSet("QF_KLROOMLOG");
        for (s32 r = 1; r < n; r++) {
            const s32 dealt = p.deal.listlen[r];
            // These labels serve the log only. With 10 file triangles, 3 dealt gives 12 >= 10 and
            // "served", while 2 gives 8 and "thin"; a thin room still gets its HD record below.
            const char* state = p.hidden[r]                 ? "hidden"
                                : dealt == 0                ? "kept"
                                : dealt * 4 >= fileCount(r) ? "served"
                                                            : "thin";
            if (std::strcmp(state, "served") != 0 || roomLog) {
                roomLine(r, state, dealt, fileCount(r), f);
            }
        }
        probeRoom(k, p.work, p.count, p.hidden);
        probeBox(k, p.work, p.count);
        for (s32 d = 0; d < ndoors; d++) {
            sysLogPrintf(LOG_NOTE, "kelmlevel: door %d at (%.0f %.0f %.0f)", d, doors[d].pos[0],
                         doors[d].pos[1], doors[d].pos[2]);
        }
    }
    // 10
    s_rooms = allocN<KlgRoom>(size_t(n) + 1);
    p.opq = allocN<s32>(size_t(p.count) + 1);
    p.xlu = allocN<s32>(size_t(p.count) + 1);
    if (s_rooms == nullptr || p.opq == nullptr || p.xlu == nullptr) {
        return fail(dir);
    }
    s_nrooms = n;
    // 11
    s32 served = 0, hiddenRooms = 0, leafTris = 0, dropped = 0;
    KlmLeafParams base{};
    base.pics = &pics;
    base.flipv = 1;
    base.propModes = 0;
    base.cc[0] = 0xFCFFFE04u;
    base.cc[1] = 0xFFFCF3FCu;
    base.ccAlpha[0] = 0xFCFF9804u;
    base.ccAlpha[1] = 0xFFFCFFF8u;
    base.bind = bindStandin;
    base.ctx = &k;
    base.rmodes = s_geModes;
    for (s32 r = 1; r < n; r++) {
        KlgRoom& rec = s_rooms[r];
        const s32 len = p.deal.listlen[r];
        // The hidden flag is taken over only for a room with nothing dealt to it; a room with
        // triangles is built whatever the flag says.
        if (len <= 0) {
            rec.hidden = p.hidden[r];
            hiddenRooms += rec.hidden;
            continue;
        }
        s32 nopq = 0, nxlu = 0;
        f32 reach = 1.0f;
        for (s32 j = 0; j < len; j++) {
            const s32 i = p.deal.lists[r][j];
            const KlmTri& t = p.work[i];
            // Soft pictures and fading triangles go to the secondary list, all others to the
            // primary. The sign check comes first because an untextured triangle has no entry in
            // k.soft.
            if ((t.tex >= 0 && k.soft[t.tex]) || klmTriFades(&pics, &t)) {
                p.xlu[nxlu++] = i;
            } else {
                p.opq[nopq++] = i;
            }
            for (int c = 0; c < 3; c++) {
                for (int a = 0; a < 3; a++) {
                    // Takes the largest distance along a single axis, plus 3 units of margin. A
                    // corner 400 away in x and 100 in z gives 403, which leads to a scale of 64
                    // under the default cap.
                    reach = std::max(reach, std::fabs(t.pos[c][a] - f.pos[r][a]) + 3.0f);
                }
            }
        }
        rec.vs = vertexScale(reach);
        // Both lists share origin and scale, as their vertices end up in the same room array.
        KlmLeafParams po = base, px = base;
        po.origin = px.origin = f.pos[r];
        po.vscale = px.vscale = rec.vs;
        po.xlu = 0;
        px.xlu = 1;
        KlmLeaf o, x;
        klmLeafInit(&o);
        klmLeafInit(&x);
        const s32 wo = klmLeafWrite(&o, p.work, p.opq, nopq, &po, &dropped);
        const s32 wx = klmLeafWrite(&x, p.work, p.xlu, nxlu, &px, &dropped);
        bool ok = !o.oom && !x.oom;
        s32 nv = 0, np = 0, ns = 0;
        // A leaf without commands is skipped and does not count as an error, so a room with only
        // translucent triangles is served with an empty primary list.
        if (ok && wo && o.ncmd > 0) {
            ok = klmLeafToRoomNative(&o, &rec.pri, &np, &rec.vtx, &nv) != 0;
        }
        if (ok && wx && x.ncmd > 0) {
            // Receives the same vertex array and count as the primary conversion, so one array
            // serves both lists.
            ok = klmLeafToRoomNative(&x, &rec.sec, &ns, &rec.vtx, &nv) != 0;
        }
        if (ok) {
            rec.served = 1;
            rec.nvtx = u32(nv);
            rec.npri = u32(np);
            rec.nsec = u32(ns);
            served++;
            leafTris += o.ntris + x.ntris;
        } else {
            sysLogPrintf(LOG_WARNING, "kelmlevel: room %d: out of memory, kept the file's", r);
            std::free(rec.vtx);
            std::free(rec.pri);
            std::free(rec.sec);
            // Clears the freed pointers and the served flag together, so later steps see a room
            // without a record.
            rec = KlgRoom{};
        }
        klmLeafFree(&o);
        klmLeafFree(&x);
    }
    // 12
    if (envSet("QF_KLROOMLOG")) {
        struct PicCount {
            s32 dealt, soft, fades, odd;
        };
        std::vector<PicCount> pc(256);
        for (s32 r = 1; r < n; r++) {
            for (s32 j = 0; j < p.deal.listlen[r]; j++) {
                const KlmTri& t = p.work[p.deal.lists[r][j]];
                // The table has 256 entries; untextured triangles and higher picture numbers are
                // left out of this log.
                if (t.tex < 0 || t.tex >= 256) {
                    continue;
                }
                PicCount& c = pc[size_t(t.tex)];
                c.dealt++;
                c.soft += k.soft[t.tex];
                c.fades += klmTriFades(&pics, &t) ? 1 : 0;
                c.odd += klmTriCulled(&t) || t.backed || t.fights ? 1 : 0;
            }
        }
        for (s32 t = 0; t < 256 && t < k.ntex; t++) {
            const PicCount& c = pc[size_t(t)];
            if (c.dealt > 0) {
                sysLogPrintf(LOG_NOTE,
                             "kelmlevel: picture %d: %d tris dealt, %d soft, %d fading by vertex alpha, %d "
                             "culled/backed/fights, hasalpha %d, clampV %d (D1006)",
                             t, c.dealt, c.soft, c.fades, c.odd, k.alpha[t], k.clampV[t]);
            }
        }
    }
    // 13
    portKelmRoomsSetRuntime(s_stage, n, diag);
    kelmBackdropSetRuntime(s_stage, p.bd.tris, p.bd.num, k.stand);
    // 14
    s_passTiles = allocN<void*>(size_t(k.ntex) + 1);
    if (s_passTiles != nullptr) {
        for (s32 t = 0; t < k.ntex; t++) {
            if (k.stand[t] != nullptr && k.alpha[t]) {
                s_passTiles[s_npass++] = k.stand[t];
            }
        }
    }
    sysLogPrintf(LOG_NOTE, "kelmlevel: %s: %d cut-out/translucent pictures pass bullets (D919)", dir,
                 s_npass);
    // 15
    s32 water = 0;
    for (s32 t = 0; t < k.ntex; t++) {
        if (k.waterPic[t] && envSet("QF_KLROOMLOG")) {
            sysLogPrintf(LOG_NOTE, "kelmlevel: %s: picture %d is a water picture (D1012)", dir, t);
        }
        water += k.waterPic[t] && k.stand[t] != nullptr ? 1 : 0;
    }
    sysLogPrintf(LOG_NOTE, "kelmlevel: %s: %d water pictures take Quillfern's moving water (D922)%s", dir,
                 water, s_waterGdl == nullptr ? " - no arena, still" : "");
    // 16
    buildShell(k);
    // 17
    if (const char* path = std::getenv("QF_KLROOMSDUMP"); path != nullptr && *path != '\0') {
        writeDump(path);
    }
    // 18
    sysLogPrintf(
        LOG_NOTE,
        "kelmlevel: %s: %u tris, %d pictures (%d keyed), %d file tris in %d rooms; backdrop %d (far %d), "
        "moved %d; %d rooms served (%d leaf tris, %d dropped), %d hidden, %d kept",
        dir, k.meshTris, k.ntex, k.nkeyed, k.ft.n, n - 1, p.bd.num, p.deal.farOff, p.deal.moved, served,
        leafTris, dropped, hiddenRooms, n - 1 - hiddenRooms - served);
    if (envSet("QF_KLROOMSLOG")) {
        for (s32 r = 1; r < n; r++) {
            if (s_rooms[r].served) {
                sysLogPrintf(LOG_NOTE, "kelmlevel: room %d: %d dealt, %u vtx, %u+%u cmds", r,
                             p.deal.listlen[r], s_rooms[r].nvtx, s_rooms[r].npri, s_rooms[r].nsec);
            }
        }
    }
    if (doors != nullptr) {
        sysLogPrintf(LOG_NOTE,
                     "kelmlevel: %s: %d vertices pulled onto the edges of %d doors, %d reveals filled (D923)",
                     dir, pulled, ndoors, reveals);
    }
    // 19: Pass frees the rest
    return 1;
}

// Raises the recorded block size of served rooms that now need more, and returns how many were
// raised. Sizes are never lowered: with a need of 6000, a block of 4096 becomes 6000 and one of
// 8192 stays. Without room records it returns 0.
s32 resetRoomLoads(s32* unloaded) {
    s32 grown = 0, gone = 0;
    // The room number indexes several tables, so the loop stops at the shortest of them.
    const s32 lim = std::min(s_nrooms, std::min(g_MaxNumRooms, bgRoomTableRows()));
    for (s32 r = 1; s_rooms != nullptr && r < lim; r++) {
        if (!s_rooms[r].served) {
            continue;
        }
        s_room_info& ri = g_BgRoomInfo[r];
        const s32 need = kelmLevelRoomNeed(r);
        // A size of zero or less is left alone, so a room with no recorded size is not given one
        // here.
        if (ri.cur_room_totalsize > 0 && ri.cur_room_totalsize < need) {
            if (ri.model_bin_loaded) {
                // The loaded room is dropped while its old size is still recorded; raising the
                // size first would leave a loaded block smaller than its record says.
                delete_room_data(r);
                gone++;
            }
            ri.cur_room_totalsize = need;
            grown++;
        }
    }
    if (unloaded != nullptr) {
        *unloaded = gone;
    }
    return grown;
}

} // namespace klg
