// Room ray and segment tests.
#include "game/stage/bg_ray.h"

#include <cmath>

#include "game/math/ray_triangle.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "game/stage/lights.h"
#include "kelm/level/kelm_level.h"

namespace {

// Finds where lines meet the stage on two levels: triangles inside one loaded room, and portals
// between rooms. The bullet test scales its end points, skips vertex batches whose boxes the ray
// misses, intersects the remaining triangles and keeps the lowest score. The segment functions run
// sub_GAME_7F0B9F14 over the portal table and turn its results into room sets or one portal
// number. The box function grows the caller's room list through unblocked portals.
constexpr s32 kNoPassTexture = 1277; // shots pass through this picture
constexpr s32 kMaxSetRooms = 15;
constexpr s32 kMaxEndRooms = 7;

u32 op(const Gfx_le& g) {
    return static_cast<u32>(g.w0 >> 24) & 0xFF;
}

// Checks the stage's own room count as well as the table's size, because g_MaxNumRooms is a
// run-time value and does not by itself bound g_BgRoomInfo.
bool validRoom(s32 room) {
    return g_BgRoomInfo != nullptr && room >= 0 && room < g_MaxNumRooms && room < bgRoomTableRows();
}

// Lights win near ties: with 4 taken off, a light at squared distance 100 scores 96 and beats a
// wall at 97. A negative number means no texture and is not looked up.
s32 lightBonus(s32 texturenum) {
    return texturenum >= 0 && check_if_imageID_is_light(texturenum) ? 4 : 0;
}

// Squared distance with each component truncated first.
s32 score(const coord3d& from, const coord3d& at) {
    // Truncation is toward zero, so offsets (3.9, -2.9, 0.5) count as (3, -2, 0) and score 13.
    const s32 dx = static_cast<s32>(at.x - from.x), dy = static_cast<s32>(at.y - from.y),
              dz = static_cast<s32>(at.z - from.z);
    return dx * dx + dy * dy + dz * dz;
}

// `rec` has meaning only when `hit` is set. Both flags are false when nothing was intersected or
// the vertex block could not be used.
struct Batch {
    bool hit;      // a triangle was recorded
    bool rejected; // triangles were intersected but every one was rejected
    s32 best;
    HitThing rec;
};

// The triangles of the batch whose vertex load is list[load].
Batch testBatch(s32 room, const Gfx_le* list, s32 cmds, s32 load, coord3d* from, coord3d* to, coord3d* dir) {
    Batch b{false, false, 0x7FFFFFFF, {}};
    const s_room_info& ri = g_BgRoomInfo[room];
    const u32 w0 = static_cast<u32>(list[load].w0);
    // The low 24 bits are a byte offset into the room's vertex block, at 16 bytes a vertex: 0x120
    // is vertex 18.
    const u32 first = static_cast<u32>(list[load].w1) & 0x00FFFFFFu;
    // The load's first slot; triangles name slots, so this is subtracted to get back to a position
    // in the block.
    const s32 slot0 = static_cast<s32>(w0 >> 16 & 0xF);
    const s32 blockVerts = ri.usize_point_index_binary / 16;
    if (ri.vertices == nullptr || first % 16 != 0) {
        return b;
    }
    Vertex* base = reinterpret_cast<Vertex*>(static_cast<u8*>(ri.vertices) + first);
    const s32 baseIndex = static_cast<s32>(first / 16);
    coord3d pos = g_BgRoomTable[room].pos;
    // Vertices are stored relative to the room's origin, so the origin is added to each triangle's
    // box before it meets the ray.
    const s32 ipos[3] = {static_cast<s32>(pos.x), static_cast<s32>(pos.y), static_cast<s32>(pos.z)};
    bool intersected = false;
    // Stops at the next vertex load (0x04) or the end command (0xB8): after another load the same
    // slot numbers mean other vertices.
    for (s32 i = load + 1; i < cmds && op(list[i]) != 0x04 && op(list[i]) != 0xB8; i++) {
        const u32 c = op(list[i]);
        if (c != 0xBF && c != 0xB1) {
            continue;
        }
        const u32 a0 = static_cast<u32>(list[i].w0), a1 = static_cast<u32>(list[i].w1);
        const s32 tris = c == 0xBF ? 1 : 4;
        for (s32 k = 0; k < tris; k++) {
            s32 s[3];
            if (c == 0xBF) {
                // This command stores slots multiplied by ten: 0x000A14 gives slots 0, 1 and 2.
                s[0] = static_cast<s32>(a1 >> 16 & 0xFF) / 10;
                s[1] = static_cast<s32>(a1 >> 8 & 0xFF) / 10;
                s[2] = static_cast<s32>(a1 & 0xFF) / 10;
            } else {
                // Triangle k takes two slots from byte k of w1 and the third from nibble k of w0;
                // for k = 1 these are bits 8-11 and 12-15 of w1 and bits 4-7 of w0.
                s[0] = static_cast<s32>(a1 >> (8 * k) & 0xF);
                s[1] = static_cast<s32>(a1 >> (8 * k + 4) & 0xF);
                s[2] = static_cast<s32>(a0 >> (4 * k) & 0xF);
            }
            Vertex* v[3];
            bool inBlock = true;
            for (int j = 0; j < 3; j++) {
                const s32 idx = s[j] - slot0;
                // A slot outside the loaded vertices (a damaged list) is no triangle.
                inBlock = inBlock && idx >= 0 && baseIndex + idx < blockVerts;
                v[j] = base + idx;
            }
            if (!inBlock) {
                continue;
            }
            s32 mn[3], mx[3];
            for (int a = 0; a < 3; a++) {
                const s32 p0 = v[0]->coord.s[a], p1 = v[1]->coord.s[a], p2 = v[2]->coord.s[a];
                mn[a] = (p0 < p1 ? (p0 < p2 ? p0 : p2) : (p1 < p2 ? p1 : p2)) + ipos[a];
                mx[a] = (p0 > p1 ? (p0 > p2 ? p0 : p2) : (p1 > p2 ? p1 : p2)) + ipos[a];
            }
            // The cheap box test spares most of the exact intersections.
            if (!bgTestRayIntersectsBbox(from, dir, mn, mx)) {
                continue;
            }
            HitThing h{};
            if (!intersectRayTriangle(v[0], v[1], v[2], &pos, from, to, dir, &h)) {
                continue;
            }
            intersected = true;
            // The texture: the picture command before the triangle, then its light record.
            s32 tex = -1;
            u64 picture = 0;
            bool found = false;
            // A picture stays in force until replaced, so the search runs back past this batch's
            // load to the start of the list if need be. With none found, `tex` stays -1.
            for (s32 j = i; j >= 0; j--) {
                if (op(list[j]) == 0xFD) {
                    found = true;
                    picture = list[j].w1;
                    break;
                }
            }
            if (found) {
                tex = lightFixtureTexnumForGfx(&list[i], room);
            }
            const s32 sc = score(*from, h.hitpos) - lightBonus(tex);
            // A pass-through triangle leaves `best` and `hit` alone, so a farther solid one can
            // still be taken. On equal scores the earlier triangle stays.
            if (tex == kNoPassTexture || (found && kelmLevelTilePassesShots(picture)) || sc >= b.best) {
                continue;
            }
            b.best = sc;
            b.hit = true;
            // The record borrows pointers into the room's vertices and display list; it does not
            // copy them.
            h.vtx0 = v[0];
            h.vtx1 = v[1];
            h.vtx2 = v[2];
            h.tricmd = const_cast<Gfx_le*>(&list[i]);
            // 0 marks a single-triangle command, 1 to 4 the triangle within a four-triangle
            // command.
            h.unk28 = static_cast<s16>(c == 0xBF ? 0 : k + 1);
            h.texturenum = static_cast<s16>(tex);
            b.rec = h;
        }
    }
    b.rejected = intersected && !b.hit;
    return b;
}

bool inSet(const u8* set, s32 n, s32 room) {
    for (s32 i = 0; i < n; i++) {
        if (set[i] == room) {
            return true;
        }
    }
    return false;
}

} // namespace

// `dir` need not be unit length and sets no far limit: a box beyond origin + dir still counts as
// met.
s32 bgTestRayIntersectsBbox(const coord3d* origin, const coord3d* dir, const s32* bbmin, const s32* bbmax) {
    // Entry and exit parameters as fractions n / d with d >= 0; d == 0 stands for -inf / +inf.
    f64 inN = -1, inD = 0, outN = 1, outD = 0;
    // Each axis narrows the span of the ray inside the box. Fractions are compared by
    // cross-multiplying, which keeps their order because the denominators are never negative and
    // avoids dividing by a zero direction.
    for (int a = 0; a < 3; a++) {
        f64 d = dir->f[a];
        f64 lo = static_cast<f64>(bbmin[a]) - origin->f[a];
        f64 hi = static_cast<f64>(bbmax[a]) - origin->f[a];
        // Mirrors the axis so the ray runs forwards: a slab from 2 to 5 with d = -1 becomes -5 to
        // -2 with d = 1, which the next test finds behind.
        if (d < 0) {
            d = -d;
            const f64 t = lo;
            lo = -hi;
            hi = -t;
        }
        if (hi < 0) {
            return 0; // behind
        }
        // Parallel to this slab and, with hi >= 0 and lo <= 0, inside it, so the axis sets no
        // limit.
        if (d == 0) {
            if (lo > 0) {
                return 0; // beside the slab
            }
            continue;
        }
        if (inD == 0 || lo * inD > inN * d) {
            inN = lo;
            inD = d;
        }
        if (outD == 0 || hi * outD < outN * d) {
            outN = hi;
            outD = d;
        }
        // Entering after leaving is a miss: entry 3/1 and exit 2/1 give 3 > 2. Equality passes, so
        // touching an edge counts.
        if (inD != 0 && outD != 0 && inN * outD > outN * inD) {
            return 0;
        }
    }
    return 1;
}

s32 bgTestBulletHitBackground(coord3d* fromWorld, coord3d* toWorld, s32 room, HitThing* hit) {
    if (!validRoom(room)) {
        return 0;
    }
    const s_room_info& ri = g_BgRoomInfo[room];
    // An unloaded room reports no hit and leaves `*hit` untouched.
    if (!ri.model_bin_loaded || ri.vtx_batch_bounds == nullptr || ri.ptr_expanded_mapping_info == nullptr) {
        return 0;
    }
    // Vertices and batch boxes are in file units, so the world segment is scaled to match. The
    // record is not scaled back here.
    const f32 ls = get_room_data_float1();
    coord3d from = {{fromWorld->x * ls, fromWorld->y * ls, fromWorld->z * ls}};
    coord3d to = {{toWorld->x * ls, toWorld->y * ls, toWorld->z * ls}};
    coord3d dir = {{to.x - from.x, to.y - from.y, to.z - from.z}};
    const Gfx_le* list = ri.ptr_expanded_mapping_info;
    const s32 cmds = ri.usize_primary_DL_binary / 16;
    bool any = false;
    s32 best = 0x7FFFFFFF;
    HitThing winner{};
    for (s32 k = 0; k < ri.num_vtx_batch_bounds; k++) {
        const RoomVtxBatchBounds& bb = ri.vtx_batch_bounds[k];
        // The batch's index must name a vertex load inside the list, since testBatch decodes that
        // command for its base vertex and slot.
        if (bb.gdlindex < 0 || bb.gdlindex >= cmds || op(list[bb.gdlindex]) != 0x04) {
            continue;
        }
        if (!bgTestRayIntersectsBbox(&from, &dir, bb.min, bb.max)) {
            continue;
        }
        const Batch b = testBatch(room, list, cmds, bb.gdlindex, &from, &to, &dir);
        // A batch whose triangles were all rejected is no hit on any stage: it has no
        // record to follow.
        if (!b.hit) {
            continue;
        }
        const s32 sc = score(from, b.rec.hitpos) - lightBonus(b.rec.texturenum);
        // Strictly less, so on a tie the earlier batch keeps the hit.
        if (sc < best) {
            best = sc;
            winner = b.rec;
            any = true;
        }
    }
    if (!any) {
        return 0;
    }
    winner.tileformat = -1;
    winner.tilesize = -1;
    // Tile format and size come from the nearest 0xF5 command at or before the winning triangle,
    // looked up once for the winner; both stay -1 if there is none.
    for (const Gfx_le* c = winner.tricmd; c >= list; c--) {
        if (op(*c) == 0xF5) {
            const u32 w0 = static_cast<u32>(c->w0);
            winner.tileformat = static_cast<s16>(w0 >> 21 & 0x7);
            winner.tilesize = static_cast<s16>(w0 >> 19 & 0x3);
            break;
        }
    }
    *hit = winner;
    return 1;
}

void bgFindRoomsAlongSegment(coord3d* from, coord3d* to, const u8* startRooms, u8* endRooms, s32* traversed,
                             s32* count, s32 max) {
    // Holds one crossing result per portal: 0 not crossed, 1 from connectedRoom1 to
    // connectedRoom2, 2 the other way. It is static scratch shared by calls, so the function is
    // not re-entrant.
    static u8 crossing[kBgMaxPortals];
    const s32 portals = g_BgPortalCount < kBgMaxPortals ? g_BgPortalCount : kBgMaxPortals;
    for (s32 p = 0; p < portals; p++) {
        crossing[p] = static_cast<u8>(sub_GAME_7F0B9F14(p, from, to));
    }
    u8 cur[kMaxSetRooms], next[kMaxSetRooms], all[kMaxSetRooms];
    s32 nCur = 0, nAll = 0;
    // With no start rooms the outcome is a lone 255 in `endRooms` and a count of 0.
    for (s32 i = 0; i < kMaxEndRooms && startRooms[i] != 255; i++) {
        cur[nCur++] = startRooms[i];
        all[nAll++] = startRooms[i];
    }
    // Each round moves the current set across crossed portals. From room 3, with crossings 3 to 5
    // and 5 to 8, the sets are {5} then {8}; the end set is {8} and the traversed list 3, 5, 8. A
    // room without an onward crossing is not carried over.
    for (;;) {
        s32 nNext = 0;
        for (s32 p = 0; p < portals; p++) {
            const bg_portal_data_entry& e = g_BgPortals[p];
            for (s32 i = 0; i < nCur && crossing[p] != 0; i++) {
                s32 led = -1;
                if (crossing[p] == 1 && e.connectedRoom1 == cur[i]) {
                    led = e.connectedRoom2;
                } else if (crossing[p] == 2 && e.connectedRoom2 == cur[i]) {
                    led = e.connectedRoom1;
                }
                if (led < 0) {
                    continue;
                }
                if (nNext < kMaxSetRooms && !inSet(next, nNext, led)) {
                    next[nNext++] = static_cast<u8>(led);
                }
                if (nAll < kMaxSetRooms && !inSet(all, nAll, led)) {
                    all[nAll++] = static_cast<u8>(led);
                }
                // Spends the portal, which also ends the loop over `cur`. Each portal is used at
                // most once, so the rounds must end even where rooms form a ring.
                crossing[p] = 0;
            }
        }
        // Leaves before `cur` is overwritten, so it still holds the last non-empty set.
        if (nNext == 0) {
            break;
        }
        for (s32 i = 0; i < nNext; i++) {
            cur[i] = next[i];
        }
        nCur = nNext;
    }
    s32 e = 0;
    for (; e < nCur && e < kMaxEndRooms; e++) {
        endRooms[e] = cur[e];
    }
    // With seven rooms the terminator lands in the eighth byte, so `endRooms` needs space for
    // eight.
    endRooms[e] = 255;
    s32 n = 0;
    for (; n < nAll && n < max; n++) {
        traversed[n] = all[n];
    }
    *count = n;
}

s32 bgGetPortalBetweenRooms(s32 room1, s32 room2, coord3d* start, coord3d* end) {
    s32 found = -1;
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        const bg_portal_data_entry& e = g_BgPortals[p];
        const bool joins = (e.connectedRoom1 == room1 && e.connectedRoom2 == room2) ||
                           (e.connectedRoom1 == room2 && e.connectedRoom2 == room1);
        // Crossing in either direction counts, and a later match replaces an earlier one.
        if (joins && sub_GAME_7F0B9F14(p, start, end) != 0) {
            found = p;
        }
    }
    return found;
}

s32 sub_GAME_7F0B9E04(coord3d* start, coord3d* end) {
    s32 found = -1;
    f32 best = 0;
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        if (sub_GAME_7F0B9F14(p, start, end) == 0) {
            continue;
        }
        // The offset belongs to the portal just tested, so it is read before the next call to
        // sub_GAME_7F0B9F14. Ties keep the lower portal number.
        const f32 off = std::fabs(g_BgSegmentPortalOffset);
        if (found < 0 || off < best) {
            best = off;
            found = p;
        }
    }
    return found;
}

void sub_GAME_7F0BA2D4(coord3d* bbmin, coord3d* bbmax, s32* rooms, s32* count, s32 max) {
    const f32 ls = get_room_data_float1();
    const coord3d lo = {{bbmin->x * ls, bbmin->y * ls, bbmin->z * ls}};
    const coord3d hi = {{bbmax->x * ls, bbmax->y * ls, bbmax->z * ls}};
    // The list is its own work queue: `*count` is read again each time, so rooms appended below
    // are searched in turn. If room 2 leads to 4, the portals of 4 are examined next.
    for (s32 i = 0; i < *count && *count < max; i++) {
        const s32 room = rooms[i];
        for (s32 p = 0; p < g_BgPortalCount && *count < max; p++) {
            const bg_portal_data_entry& e = g_BgPortals[p];
            if ((e.controlbytes1 & 1) || e.offset_portal == nullptr ||
                (e.connectedRoom1 != room && e.connectedRoom2 != room)) {
                continue;
            }
            // Starts inside out so the first point sets both corners; a polygon without points
            // then overlaps nothing.
            coord3d pmin = {{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}};
            coord3d pmax = {{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f}};
            const coord3d* pts = bgPortalPoints(e.offset_portal);
            for (s32 k = 0; k < e.offset_portal->numPoints; k++) {
                for (int a = 0; a < 3; a++) {
                    pmin.f[a] = pts[k].f[a] < pmin.f[a] ? pts[k].f[a] : pmin.f[a];
                    pmax.f[a] = pts[k].f[a] > pmax.f[a] ? pts[k].f[a] : pmax.f[a];
                }
            }
            bool overlap = true;
            for (int a = 0; a < 3; a++) {
                // Compares the polygon's bounding box, not its exact shape, and touching counts as
                // overlap.
                overlap = overlap && pmin.f[a] <= hi.f[a] && pmax.f[a] >= lo.f[a];
            }
            if (!overlap) {
                continue;
            }
            const s32 other = e.connectedRoom1 == room ? e.connectedRoom2 : e.connectedRoom1;
            bool present = false;
            // Refusing rooms already listed keeps the list free of repeats and lets the search
            // end.
            for (s32 j = 0; j < *count; j++) {
                present = present || rooms[j] == other;
            }
            if (!present) {
                rooms[(*count)++] = other;
            }
        }
    }
}
