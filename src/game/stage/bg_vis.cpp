// Room visibility through portals (see bg_vis.h).
#include "game/stage/bg_vis.h"

#include <cfloat>
#include <cmath>

#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/movetolv.h"
#include "game/player/tolvview.h"
#include "game/stage/bg.h"
#include "game/stage/bg_stream.h"
#include "kelm/level/kelm_level.h"
#include "options/diagnostics.h"

// Works out which rooms the current player's view shows and the screen box each is seen through.
// bgRoomVisibilityRelated ages the loaded rooms, finds the camera's room and starts the pass.
// bgDetermineVisibleRoomsImpl clears the per-room marks, runs the level's visibility commands,
// then floods outward from the camera's room through the portals. Commands, flood and HD step all
// report rooms through sub_GAME_7F0B39BC, which keeps one draw-list entry per room. The commands
// must run before the flood because they can bar rooms from that list. The portal cache and the
// full box are renewed at the start of a pass.
f32 g_BgSegmentPortalOffset = 0.0f;

namespace {

constexpr s32 kStackSize = 20;
constexpr s32 kMaxNesting = 20;
constexpr s32 kMaxEntries = 8;    // flood entries into one room per frame
constexpr s32 kMaxCrossings = 11; // portal crossings while finding the camera's room
constexpr s32 kCradleIndex = 21;  // the level row whose rooms are all added wholesale
constexpr s32 kCradleRoom = 9;

struct PortalCache {
    // 0 is an answer too: the portal was worked out and gives no box.
    s32 count; // -1: not computed this frame
    bbox2d box;
    bool planeKnown; // plane: sub_GAME_7F0B96CC's answer, kept for the visibility pass
    f32 plane[5];
};

struct VisCommandState {
    bbox2d work;
    s32 unk10; // else taken
};

bg_queued_portal_entry g_BgPortalQueue[kBgPortalQueueSize];
s32 s_queueRead = 0, s_queueWrite = 0;
PortalCache s_portalCache[kBgMaxPortals];
bool s_inVisPass = false; // within bgDetermineVisibleRoomsImpl: the portal table stays as it is
VisCommandState s_cmd;
s32 current_visibility = 0; // 1: the work box may not add rooms
u8 list_visible_rooms_in_cur_global_vis_packet[kBgMaxCommandRooms];
s32 num_visible_rooms_in_cur_global_vis_packet = 0;
u8 s_KlWalkSeen[kBgMaxRoomsJpn];
bbox2d s_fullBox = {1, 1, 319, 239};

bool validRoom(s32 room) {
    return room >= 0 && room < g_MaxNumRooms && room < kBgMaxRooms;
}

// Rooms the commands may name: 1 to N − 1.
bool commandRoom(s32 room) {
    return room >= 1 && room < g_MaxNumRooms && room < kBgMaxRooms;
}

bool validPortal(s32 portal) {
    return portal >= 0 && portal < g_BgPortalCount;
}

// A portal's plane (normal, then its lowest and highest offset); worked once a visibility pass,
// which queues a portal again for every way into it.
void portalPlane(s32 portal, f32 nm[5]) {
    // Outside a pass the table may change, so the plane is worked out afresh instead of being
    // cached.
    if (!s_inVisPass || portal < 0 || portal >= kBgMaxPortals) {
        sub_GAME_7F0B96CC(portal, nm);
        return;
    }
    PortalCache& c = s_portalCache[portal];
    if (!c.planeKnown) {
        sub_GAME_7F0B96CC(portal, c.plane);
        c.planeKnown = true;
    }
    for (int i = 0; i < 5; i++) {
        nm[i] = c.plane[i];
    }
}

bool emptyBox(const bbox2d& b) {
    // The negated comparisons make a NaN edge count as empty. A box of zero width or height is
    // empty as well.
    return !(b.minx < b.maxx) || !(b.miny < b.maxy);
}

bbox2d unionBox(const bbox2d& a, const bbox2d& b) {
    return {a.minx < b.minx ? a.minx : b.minx, a.miny < b.miny ? a.miny : b.miny,
            a.maxx > b.maxx ? a.maxx : b.maxx, a.maxy > b.maxy ? a.maxy : b.maxy};
}

bbox2d intersectBox(const bbox2d& a, const bbox2d& b) {
    // Boxes that do not meet give min above max, which emptyBox recognises: 10 to 50 against 60 to
    // 90 gives 60 to 50.
    return {a.minx > b.minx ? a.minx : b.minx, a.miny > b.miny ? a.miny : b.miny,
            a.maxx < b.maxx ? a.maxx : b.maxx, a.maxy < b.maxy ? a.maxy : b.maxy};
}

f32 farDistance(void) {
    f32 z[2] = {0, 0};
    viGetZRange(z);
    return z[1] / mCurrentLevelVisibilityScale;
}

// World point (file units × 1/levelscale) to camera space.
coord3d toCamera(const Mtxf& m, f32 x, f32 y, f32 z) {
    coord3d o;
    for (int r = 0; r < 3; r++) {
        o.f[r] = m.m[0][r] * x + m.m[1][r] * y + m.m[2][r] * z + m.m[3][r];
    }
    return o;
}

void computeFullBox(void) {
    // The player's viewport, kept one pixel inside the video size: a viewport filling 320 by 240
    // gives 1, 1, 319, 239. Without a player the inset screen itself is used.
    const f32 w = viGetX(), h = viGetY();
    bbox2d b = {1.0f, 1.0f, w - 1.0f, h - 1.0f};
    player* p = g_CurrentPlayer;
    if (p != nullptr) {
        const f32 l = p->c_screenleft, t = p->c_screentop;
        b.minx = l > 1.0f ? l : 1.0f;
        b.miny = t > 1.0f ? t : 1.0f;
        b.maxx = l + p->c_screenwidth < w - 1.0f ? l + p->c_screenwidth : w - 1.0f;
        b.maxy = t + p->c_screenheight < h - 1.0f ? t + p->c_screenheight : h - 1.0f;
        // The player keeps the box as it is before the authored pass shrinks s_fullBox.
        p->screensize = b;
    }
    s_fullBox = b;
    if (portD466InAuthoredPass()) {
        portD468ShrinkBox(&s_fullBox);
    }
}

// ---- the boolean stack of the commands ----

void push(s32 v) {
    // The stack is a ring. A push beyond 20 values overwrites the oldest, and a pop at slot 0
    // steps round to slot 19, so unbalanced commands stay within the slots.
    g_BgStack[g_BgStackCount] = v;
    g_BgStackCount = (g_BgStackCount + 1) % kStackSize;
}

s32 pop(void) {
    g_BgStackCount = (g_BgStackCount + kStackSize - 1) % kStackSize;
    return g_BgStack[g_BgStackCount];
}

s32& top(void) {
    return g_BgStack[(g_BgStackCount + kStackSize - 1) % kStackSize];
}

// ---- the flood ----

void bgQueuePortalTraversal(s32 from, s32 portal, s32 depth, const bbox2d& box) {
    // The camera room's own portals come at depth 1 and are not counted. Beyond that, each attempt
    // to queue a way into a room counts against kMaxEntries, which bounds the work where portals
    // form loops.
    if (depth > 1) {
        const bg_portal_data_entry& e = g_BgPortals[portal];
        const s32 other = e.connectedRoom1 == from ? e.connectedRoom2 : e.connectedRoom1;
        if (!validRoom(other)) {
            return;
        }
        u8& visits = g_BgRoomInfo[other].portal_visit_count;
        // The count goes on past the limit; stopping at 255 keeps the u8 from wrapping to 0 and
        // opening the room again.
        if (visits == 255) {
            return;
        }
        visits++;
        if (visits > kMaxEntries) {
            return;
        }
    }
    g_BgPortalQueue[s_queueWrite] = {from, portal, depth, box};
    // One slot stays free so that equal indexes mean empty. When the ring is full, the entry has
    // gone into that free slot but s_queueWrite does not move, so it is dropped and no waiting
    // entry is overwritten.
    const s32 next = (s_queueWrite + 1) % kBgPortalQueueSize;
    if (next != s_queueRead) {
        s_queueWrite = next;
    }
}

// The portals of each room in table order, made at the start of a visibility pass, which
// asks for a room's portals once for every way into it.
s32 s_roomPortalEnd[256];
// A portal is listed at most twice, once for each room it joins.
s16 s_roomPortals[2 * kBgMaxPortals];
bool s_roomPortalsReady = false;

void listRoomPortals() {
    s_roomPortalsReady = false;
    if (g_BgPortals == nullptr || g_BgPortalCount < 0 || g_BgPortalCount > kBgMaxPortals) {
        return;
    }
    // A counting sort by room. Counts go one index up, so the running sum turns start[r] into room
    // r's first slot. With portal 0 joining rooms 1 and 2, and portal 1 joining 2 and 3, rooms 1,
    // 2 and 3 start at 0, 1 and 3.
    s32 start[257] = {};
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        const bg_portal_data_entry& e = g_BgPortals[p];
        start[e.connectedRoom1 + 1]++;
        if (e.connectedRoom2 != e.connectedRoom1) {
            start[e.connectedRoom2 + 1]++;
        }
    }
    for (s32 r = 1; r <= 256; r++) {
        start[r] += start[r - 1];
    }
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        const bg_portal_data_entry& e = g_BgPortals[p];
        // start moves on with each portal placed. In the same example it ends at 1, 3 and 4, so
        // room 2 owns slots 1 and 2, holding portals 0 and 1.
        s_roomPortals[start[e.connectedRoom1]++] = static_cast<s16>(p);
        if (e.connectedRoom2 != e.connectedRoom1) {
            s_roomPortals[start[e.connectedRoom2]++] = static_cast<s16>(p);
        }
    }
    // Each room's list now ends where the next one starts.
    for (s32 r = 0; r < 256; r++) {
        s_roomPortalEnd[r] = start[r];
    }
    s_roomPortalsReady = true;
}

void queuePortalsOf(s32 room, s32 except, s32 depth, const bbox2d& box) {
    // The lists give the same portals in the same order as the table scan below, which serves when
    // no lists were made.
    if (s_inVisPass && s_roomPortalsReady && room >= 0 && room < 256) {
        for (s32 k = room > 0 ? s_roomPortalEnd[room - 1] : 0; k < s_roomPortalEnd[room]; k++) {
            if (s_roomPortals[k] != except) {
                bgQueuePortalTraversal(room, s_roomPortals[k], depth, box);
            }
        }
        return;
    }
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        const bg_portal_data_entry& e = g_BgPortals[p];
        if (p != except && (e.connectedRoom1 == room || e.connectedRoom2 == room)) {
            bgQueuePortalTraversal(room, p, depth, box);
        }
    }
}

// One queued step; false when the queue is empty.
bool bgProcessNextQueuedPortal(void) {
    if (s_queueRead == s_queueWrite) {
        return false;
    }
    // Copied out, because portals queued later in this step may reuse the slot once s_queueRead
    // has moved.
    const bg_queued_portal_entry q = g_BgPortalQueue[s_queueRead];
    s_queueRead = (s_queueRead + 1) % kBgPortalQueueSize;
    // true means that a step was used up, not that a room was added; the caller goes on until the
    // queue is empty.
    if (q.depth > D_8004489C) {
        return true;
    }
    const bg_portal_data_entry& e = g_BgPortals[q.portal];
    if (e.controlbytes1 & 1) {
        return true;
    }
    f32 nm[5];
    portalPlane(q.portal, nm);
    const coord3d* eye = tolvviewGetCurrentPlayersPosition();
    // The eye's offset along the portal's normal, scaled to the units of the plane's offsets.
    const f32 em = (nm[0] * eye->x + nm[1] * eye->y + nm[2] * eye->z) * room_data_float1;
    const f32 t = bgPortalTolerance(e.controlbytes2);
    s32 target;
    if (e.connectedRoom1 == q.fromroom) {
        target = e.connectedRoom2;
        // connectedRoom1 lies on the low side of the plane. With nm[4] = 100 and t = 5, an eye at
        // 104 still looks through to connectedRoom2 and one at 105 does not. The other direction
        // mirrors this with nm[3].
        if (em - t >= nm[4]) {
            return true;
        }
    } else {
        target = e.connectedRoom1;
        if (em + t <= nm[3]) {
            return true;
        }
    }
    if (!validRoom(target)) {
        return true;
    }
    bbox2d box;
    // With the eye this close to the plane, the portal's outline no longer limits the view, so the
    // full box is used.
    if (nm[3] - t < em && em < nm[4] + t) {
        box = s_fullBox;
    } else if (e.controlbytes1 & 2) {
        // Here the portal's box decides whether the room is seen at all, but the room then gets
        // the full box instead of a clipped one.
        bbox2d pb;
        if (sub_GAME_7F0B5864(q.portal, &pb) == 0 || !bgIsRoomOnScreen(target, &pb)) {
            return true;
        }
        box = s_fullBox;
    } else {
        bbox2d pb;
        if (sub_GAME_7F0B5864(q.portal, &pb) == 0) {
            return true;
        }
        // Clipping by q.box carries the narrowing onward: a room behind two such portals is
        // limited to the overlap of both boxes.
        box = intersectBox(intersectBox(pb, q.box), s_fullBox);
    }
    if (emptyBox(box)) {
        return true;
    }
    // Nonzero means the room was already listed with a flag, so the flood stops here. A new room,
    // or one listed with flag 0, goes on, and box may have come back widened to the room's whole
    // area.
    if (sub_GAME_7F0B39BC(target, q.depth, &box, e.controlbytes1 & 2) != 0) {
        return true;
    }
    // The portal just used is left out, so the flood does not turn straight back through it.
    queuePortalsOf(target, q.portal, q.depth + 1, box);
    return true;
}

void addCommandRoom(s32 room) {
    if (num_visible_rooms_in_cur_global_vis_packet < kBgMaxCommandRooms) {
        list_visible_rooms_in_cur_global_vis_packet[num_visible_rooms_in_cur_global_vis_packet++] =
            static_cast<u8>(room);
    }
}

// The portal's box clipped to the full box; false when there is none or it is empty.
bool clippedPortalBox(s32 portal, bbox2d* out) {
    bbox2d pb;
    const s32 n = sub_GAME_7F0B5864(portal, &pb);
    *out = intersectBox(pb, s_fullBox);
    return n != 0 && !emptyBox(*out);
}

// Runs one nesting level from pos and returns where it stopped, which is where the caller picks
// up. Branches not taken are still walked, with execute at 0, to find their ends.
s32 parseLevel(s32 pos, s32 execute, s32 nesting) {
    const bg_vis_command* list = dword_CODE_bss_8007FF90;
    const s32 count = g_BgVisCommandCount;
    if (nesting > kMaxNesting) {
        return count; // too deep: every level ends
    }
    // Local to the level: once a level has tried a load, its commands 38 and 39 do nothing more,
    // which spreads the loading over several passes.
    s32 preload = 1;
    for (;;) {
        if (list == nullptr || pos < 0 || pos >= count) {
            return pos;
        }
        const bg_vis_command& c = list[pos];
        const s32 len = c.length;
        // length counts list entries, operands included. A length of 0 would hold the loop on the
        // same command, so it ends the level.
        if (len == 0 || pos + len > count) {
            return pos;
        }
        const s32 op1 = pos + 1 < count ? list[pos + 1].arg : 0;
        const s32 op2 = pos + 2 < count ? list[pos + 2].arg : 0;
        switch (c.type) {
        case 1:
            if (execute) {
                push(c.arg);
            }
            break;
        case 2:
            if (execute) {
                pop();
            }
            break;
        case 3:
        case 4:
        case 6:
            if (execute) {
                // a is the value pushed last; top() is then the one before it, which the result
                // replaces.
                const s32 a = pop();
                top() = c.type == 3 ? (top() & a) : c.type == 4 ? (top() | a) : (top() ^ a);
            }
            break;
        case 5:
            if (execute) {
                top() = top() == 0 ? 1 : 0;
            }
            break;
        case 20:
            if (execute) {
                push(op1 <= g_BgCurrentRoom && g_BgCurrentRoom <= op2 ? 1 : 0);
            }
            break;
        case 30:
            if (execute) {
                s_cmd.work = s_fullBox;
                current_visibility = 0;
            }
            break;
        case 31:
            if (execute) {
                // The work box is written even when the portal gives no box; current_visibility
                // then keeps command 32 from using it.
                current_visibility = clippedPortalBox(op1, &s_cmd.work) ? 0 : 1;
            }
            break;
        case 32:
            // Listed with order 0 and flag 0, so the flood can still pass through the room later.
            // If the room was listed before, the call widens the work box itself to the merged
            // box.
            if (execute && current_visibility == 0 && commandRoom(op1) &&
                bgIsRoomOnScreen(op1, &s_cmd.work)) {
                sub_GAME_7F0B39BC(op1, 0, &s_cmd.work, 0);
                addCommandRoom(op1);
            }
            break;
        case 33:
            if (execute) {
                current_visibility = 1;
            }
            break;
        case 34:
            if (execute) {
                bbox2d b;
                if (clippedPortalBox(op1, &b)) {
                    // While adding is blocked the old work box does not count, so the portal's box
                    // replaces it instead of being joined to it.
                    if (current_visibility) {
                        s_cmd.work = b;
                        current_visibility = 0;
                    } else {
                        s_cmd.work = unionBox(s_cmd.work, b);
                    }
                }
            }
            break;
        case 35:
            if (execute && current_visibility == 0) {
                bbox2d b;
                if (!clippedPortalBox(op1, &b)) {
                    current_visibility = 1;
                } else {
                    s_cmd.work = intersectBox(s_cmd.work, b);
                    current_visibility = emptyBox(s_cmd.work) ? 1 : 0;
                }
            }
            break;
        case 36:
            if (execute && commandRoom(op1)) {
                // This mark bars the room: sub_GAME_7F0B39BC then gives it no draw-list entry.
                g_BgRoomInfo[op1].room_loaded_mask = 1;
            }
            break;
        case 37:
            if (execute) {
                for (s32 r = op1 < 1 ? 1 : op1; r <= op2 && r < g_MaxNumRooms && r < kBgMaxRooms; r++) {
                    g_BgRoomInfo[r].room_loaded_mask = 1;
                }
            }
            break;
        case 38:
            if (execute && preload && commandRoom(op1)) {
                // Keeps bgRoomsTickUnload from ageing the room, so it stays loaded once it is in.
                g_BgRoomInfo[op1].field_35 = 1;
                if (g_BgRoomInfo[op1].model_bin_loaded == 0) {
                    bgLoadRoomModelData(op1);
                    preload = 0;
                }
            }
            break;
        case 39:
            if (execute && preload) {
                for (s32 r = op1 < 1 ? 1 : op1; r <= op2 && r < g_MaxNumRooms && r < kBgMaxRooms; r++) {
                    g_BgRoomInfo[r].field_35 = 1;
                    if (g_BgRoomInfo[r].model_bin_loaded == 0) {
                        bgLoadRoomModelData(r);
                        preload = 0;
                        break;
                    }
                }
            }
            break;
        case 80: {
            s_cmd.unk10 = 0;
            const s32 at = parseLevel(pos + len, execute, nesting + 1);
            if (at < 0 || at >= count || list[at].length == 0) {
                return at;
            }
            pos = at + list[at].length;
            continue;
        }
        case 81:
            if (execute) {
                // Leaves the enclosing block: the rest of this level is walked without effect, and
                // unk10 passes the exit on to a surrounding 90.
                s_cmd.unk10 = 1;
                execute = 0;
            }
            break;
        case 82:
            s_cmd.unk10 = 0;
            return pos + len;
        case 90: {
            const s32 cond = pop();
            s_cmd.unk10 = 0;
            const s32 at = parseLevel(pos + len, execute && cond ? 1 : 0, nesting + 1);
            // An 81 in the nested level cleared just that level's copy of execute, so the exit has
            // to be repeated here.
            if (s_cmd.unk10) {
                execute = 0;
            }
            pos = at;
            continue;
        }
        case 91:
            execute = execute ? 0 : 1;
            break;
        case 92:
            return pos + len;
        default:
            return pos;
        }
        pos += len;
    }
}

void roomsOnScreenWholesale(void) {
    if (levelentry_index == kCradleIndex && validRoom(kCradleRoom)) {
        // A copy is passed because sub_GAME_7F0B39BC may write a merged box back, and s_fullBox
        // must keep its value for the rest of the pass.
        bbox2d b = s_fullBox;
        sub_GAME_7F0B39BC(kCradleRoom, 0, &b, 1);
    }
    for (s32 r = 1; r < g_MaxNumRooms && r < kBgMaxRooms; r++) {
        if (bgIsRoomOnScreen(r, &s_fullBox)) {
            bbox2d b = s_fullBox;
            sub_GAME_7F0B39BC(r, 0, &b, 1);
        }
    }
}

void addHdRooms(void) {
    for (s32 r = 0; r < kBgMaxRoomsJpn; r++) {
        // Saved before the loop below, whose calls set room_rendered on rooms that the commands
        // and the portal walk did not reach.
        s_KlWalkSeen[r] = r < kBgMaxRooms ? g_BgRoomInfo[r].room_rendered : 0;
    }
    const coord3d* pos = tolvviewGetCurrentPlayersPosition();
    for (s32 r = 1; r < g_MaxNumRooms && r < kBgMaxRooms && g_BgNumberOfRoomsDrawn < kBgMaxDrawnRooms; r++) {
        if (r == g_BgCurrentRoom) {
            continue;
        }
        const s_room_info& ri = g_BgRoomInfo[r];
        f32 d2 = 0;
        for (int a = 0; a < 3; a++) {
            const f32 c = (ri.minbounds.f[a] + ri.maxbounds.f[a]) * 0.5f - pos->f[a];
            d2 += c * c;
        }
        const f32 d = std::sqrt(d2);
        bbox2d b = s_fullBox;
        // Order grows by one per 100 units of distance: 1234 gives 12, and anything beyond 25500
        // gives 255. The negated test sends a NaN to 255 too, instead of into the cast.
        sub_GAME_7F0B39BC(r, !(d <= 25500.0f) ? 255 : static_cast<s32>(d / 100.0f), &b, 1);
    }
}

void bgDetermineVisibleRoomsImpl(void) {
    // 1
    computeFullBox();
    // 2
    g_BgNumberOfRoomsDrawn = 0;
    // The marks must be cleared before the commands run, since commands 36 and 37 set
    // room_loaded_mask for this pass.
    for (s32 r = 0; r < kBgMaxRooms; r++) {
        s_room_info& ri = g_BgRoomInfo[r];
        ri.room_rendered = 0;
        ri.room_neighbor_to_rendered = 0;
        ri.room_loaded_mask = 0;
        ri.portal_visit_count = 0;
    }
    for (PortalCache& c : s_portalCache) {
        c.count = -1;
        c.planeKnown = false;
    }
    s_inVisPass = true;
    listRoomPortals();
    s_queueRead = s_queueWrite = 0;
    // 3
    current_visibility = 0;
    if (dword_CODE_bss_8007FF90 != nullptr && g_BgVisCommandCount > 0) {
        s_cmd.unk10 = 0;
        parse_global_vis_command_list(0, 1);
    }
    // 4, 5
    if (levelentry_index == kCradleIndex || g_BgPortalCount == 0) {
        roomsOnScreenWholesale();
    } else if (validRoom(g_BgCurrentRoom)) {
        // Flag 1 makes the flood stop at a portal that leads back into this room.
        bbox2d b = s_fullBox;
        sub_GAME_7F0B39BC(g_BgCurrentRoom, 0, &b, 1);
        // -1 matches no portal, so none is left out. The loop then empties the queue while its own
        // steps add to it.
        queuePortalsOf(g_BgCurrentRoom, -1, 1, s_fullBox);
        while (bgProcessNextQueuedPortal()) {
        }
    }
    // 6
    if (portKelmRoomsActive()) {
        addHdRooms();
    }
    // 7
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        const s32 a = g_BgPortals[p].connectedRoom1, b = g_BgPortals[p].connectedRoom2;
        if (!validRoom(a) || !validRoom(b)) {
            continue;
        }
        // Marks the undrawn room behind a portal of a drawn one. Barred rooms have room_rendered
        // set as well, so their neighbours are marked too.
        if (g_BgRoomInfo[a].room_rendered && !g_BgRoomInfo[b].room_rendered) {
            g_BgRoomInfo[b].room_neighbor_to_rendered = 1;
        } else if (g_BgRoomInfo[b].room_rendered && !g_BgRoomInfo[a].room_rendered) {
            g_BgRoomInfo[a].room_neighbor_to_rendered = 1;
        }
    }
    s_inVisPass = false;
}

s32 findCameraRoom(void) {
    // Starts from the player's recorded room and follows the segment between the two positions,
    // changing rooms at each portal it crosses. The portal just crossed is skipped in the next
    // search, as the same segment would hit it again at once; kMaxCrossings ends a walk that keeps
    // finding portals.
    s32 room = tolvviewGetCurrentPlayersRoom();
    const coord3d* eye = tolvviewGetCurrentPlayersPosition();
    const coord3d* floor = tolvviewGetCurrentPlayersPosition3();
    s32 last = -1;
    for (s32 crossings = 0; crossings < kMaxCrossings; crossings++) {
        s32 hit = -1;
        for (s32 p = 0; p < g_BgPortalCount && hit < 0; p++) {
            const bg_portal_data_entry& e = g_BgPortals[p];
            if (g_BgPortalVertical[p] || p == last ||
                (e.connectedRoom1 != room && e.connectedRoom2 != room)) {
                continue;
            }
            if (sub_GAME_7F0B9F14(p, eye, floor) != 0) {
                hit = p;
            }
        }
        if (hit < 0) {
            break;
        }
        const bg_portal_data_entry& e = g_BgPortals[hit];
        room = e.connectedRoom1 == room ? e.connectedRoom2 : e.connectedRoom1;
        last = hit;
    }
    return room;
}

} // namespace

void bgRoomVisibilityRelated(void) {
    // 1
    num_visible_rooms_in_cur_global_vis_packet = 0;
    // 2
    if (get_nth_player_from_shuffled(0) == get_cur_playernum()) {
        bgRoomsTickUnload();
    }
    // 3
    bgSetRoomLoadBudgetForCameraMode(g_CameraMode);
    if (g_BgMode != 2) {
        return; // a single-list stage has no rooms to find
    }
    // 4
    g_BgCurrentRoom = findCameraRoom();
    // 5
    portKelmRoomsTickFar();
    if (portKelmRoomsActive()) {
        const s32 m = g_CameraMode;
        kelmLevelTickCamera(m == 1 || m == 2 || m == 3 || m == 7 ? 1 : 0, camGetWorldToScreenMtxf(),
                            currentPlayerGetProjectionMatrixF(), room_data_float2);
        kelmLevelTickWater();
    }
    // 6
    bgDetermineVisibleRooms();
}

void bgDetermineVisibleRooms(void) {
    portD468UpdateClamp();
    const bool authored = portD466Active() != 0;
    if (authored) {
        // The first pass works with the shrunken box and its marks are stored away. The second
        // clears the marks and the draw list again, so what remains afterwards comes from the
        // unshrunken box.
        portD466SetAuthoredPass(1);
        bgDetermineVisibleRoomsImpl();
        for (s32 r = 0; r < kBgMaxRoomsJpn; r++) {
            const bool have = r < kBgMaxRooms;
            portD466StoreRoom(r, have ? g_BgRoomInfo[r].room_rendered : 0,
                              have ? g_BgRoomInfo[r].room_neighbor_to_rendered : 0);
        }
        portD466SetAuthoredPass(0);
    }
    bgDetermineVisibleRoomsImpl();
    if (authored) {
        portD466FrameLog();
    }
}

s32 sub_GAME_7F0B39BC(s32 room, s32 order, bbox2d* box, s32 flag) {
    if (!validRoom(room)) {
        return 0;
    }
    s_room_info& ri = g_BgRoomInfo[room];
    // Set before the mask is tested, so a barred room counts as rendered although it gets no
    // entry.
    ri.room_rendered = 1;
    if (ri.room_loaded_mask) {
        return 0;
    }
    for (s32 i = 0; i < g_BgNumberOfRoomsDrawn; i++) {
        s_bound_info& e = dword_CODE_bss_8007FFA0[i];
        if (e.roomid == room) {
            // A room reached again keeps one entry with the greatest order, the union of the boxes
            // and all flags. The flags from before the call are returned, so 0 stands for a new
            // room, a barred one or one listed without flags.
            e.unk1 = order > e.unk1 ? order : e.unk1;
            e.bbox = unionBox(e.bbox, *box);
            *box = e.bbox;
            const s32 old = e.next;
            e.next |= flag;
            return old;
        }
    }
    if (g_BgNumberOfRoomsDrawn < kBgMaxDrawnRooms) {
        dword_CODE_bss_8007FFA0[g_BgNumberOfRoomsDrawn++] = {room, order, *box, flag};
    }
    return 0;
}

s32 bgIsRoomOnScreen(s32 room, const bbox2d* box) {
    const Mtxf* m = camGetWorldToScreenMtxf();
    if (m == nullptr || g_CurrentPlayer == nullptr || !validRoom(room)) {
        // Without a camera or player there is nothing to test against, so the room counts as on
        // screen.
        return m == nullptr || g_CurrentPlayer == nullptr ? 1 : 0;
    }
    const f32 far = farDistance();
    const s_room_info& ri = g_BgRoomInfo[room];
    s32 behind = 0, tooFar = 0, left = 0, right = 0, above = 0, below = 0;
    for (int i = 0; i < 8; i++) {
        // Bits 0, 1 and 2 of i choose maximum or minimum for x, y and z, which covers the eight
        // corners: i = 5 takes max x, min y and max z.
        const f32 x = ((i & 1) ? ri.maxbounds.x : ri.minbounds.x) * room_data_float2;
        const f32 y = ((i & 2) ? ri.maxbounds.y : ri.minbounds.y) * room_data_float2;
        const f32 z = ((i & 4) ? ri.maxbounds.z : ri.minbounds.z) * room_data_float2;
        const coord3d v = toCamera(*m, x, y, z);
        coord3d s;
        transform3Dto2DWithZScaling(&v, &s);
        if (-v.z >= far) {
            tooFar++;
        }
        if (v.z > 0.0f) {
            behind++;
            // Projecting a point behind the camera mirrors it, so its comparisons are turned
            // round.
            left += s.x >= box->minx;
            right += s.x <= box->maxx;
            above += s.y >= box->miny;
            below += s.y <= box->maxy;
        } else {
            left += s.x <= box->minx;
            right += s.x >= box->maxx;
            above += s.y <= box->miny;
            below += s.y >= box->maxy;
        }
    }
    // A room is rejected when all eight corners lie beyond the same limit. One that misses the
    // screen past a corner can still pass, so the test errs toward drawing.
    return behind < 8 && tooFar < 8 && left < 8 && right < 8 && above < 8 && below < 8 ? 1 : 0;
}

s32 sub_GAME_7F0B5864(s32 portal, bbox2d* out) {
    *out = bbox2d{0, 0, 0, 0};
    if (!validPortal(portal)) {
        return 0;
    }
    PortalCache& cache = s_portalCache[portal];
    if (cache.count >= 0) {
        *out = cache.box;
        return cache.count;
    }
    // Stored as 0 first, so the early returns below also leave an answer in the cache.
    cache.count = 0;
    cache.box = *out;
    const Mtxf* m = camGetWorldToScreenMtxf();
    if (m == nullptr || g_CurrentPlayer == nullptr) {
        return 0;
    }
    const bg_portal_data_entry& e = g_BgPortals[portal];
    const bg_portal_entry* poly = e.offset_portal;
    const coord3d* pts = bgPortalPoints(poly);
    const s32 np = poly->numPoints;
    f32 nm[5];
    portalPlane(portal, nm);
    const f32 t = bgPortalTolerance(e.controlbytes2);
    const f32 far = farDistance();
    // A portal with a tolerance is projected twice, shifted by t to either side along its normal,
    // so that the box covers its thickness.
    const f32 offsets[2] = {t, -t};
    // Two offsets, at most two points for each polygon vertex (itself and an edge crossing), and
    // 256 vertices.
    coord3d proj[2 * 2 * 256];
    s32 count = 0;
    for (int o = 0; o < (t > 0.0f ? 2 : 1); o++) {
        coord3d cam[256];
        bool allFar = true;
        for (s32 i = 0; i < np; i++) {
            const f32 x = (pts[i].x + nm[0] * offsets[o]) * room_data_float2;
            const f32 y = (pts[i].y + nm[1] * offsets[o]) * room_data_float2;
            const f32 z = (pts[i].z + nm[2] * offsets[o]) * room_data_float2;
            cam[i] = toCamera(*m, x, y, z);
            // Camera z is negative in front, so this asks whether the whole polygon lies beyond
            // nine tenths of the far distance.
            allFar = allFar && cam[i].z <= -0.9f * far;
        }
        if (np == 0 || allFar) {
            continue;
        }
        for (s32 i = 0; i < np; i++) {
            const coord3d& a = cam[i];
            const coord3d& b = cam[(i + 1) % np];
            // Clips the polygon at z = 0: vertices in front are kept, and a point is added where
            // an edge crosses. From a.z = 2 to b.z = -6, k is 2 / 8 = 0.25, a quarter of the way
            // along.
            if (a.z <= 0.0f) {
                proj[count++] = a;
            }
            if ((a.z > 0.0f) != (b.z > 0.0f)) {
                const f32 k = a.z / (a.z - b.z);
                proj[count++] = coord3d{{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, 0.0f}};
            }
        }
    }
    if (count == 0) {
        return 0;
    }
    bbox2d b = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (s32 i = 0; i < count; i++) {
        coord3d s;
        transform3Dto2DWithZScaling(&proj[i], &s);
        b.minx = s.x < b.minx ? s.x : b.minx;
        b.miny = s.y < b.miny ? s.y : b.miny;
        b.maxx = s.x > b.maxx ? s.x : b.maxx;
        b.maxy = s.y > b.maxy ? s.y : b.maxy;
    }
    // Points at z = 0 can project to enormous or infinite values that make the box useless, so the
    // full box stands in. The negated form catches NaN as well.
    const bool huge = !(b.minx > -1e38f && b.miny > -1e38f && b.maxx < 1e38f && b.maxy < 1e38f);
    if (huge || emptyBox(b)) {
        b = s_fullBox;
    }
    cache.count = count;
    cache.box = b;
    *out = b;
    return count;
}

s32 sub_GAME_7F0B9F14(s32 portal, const coord3d* start, const coord3d* end) {
    if (!validPortal(portal)) {
        return 0;
    }
    f32 nm[5];
    sub_GAME_7F0B96CC(portal, nm);
    const f32 ls = room_data_float1;
    // Both ends are measured along the normal; ends on the same side of lo mean no crossing. With
    // lo = 100, offsets of 90 and 130 give result 1, and the reverse gives 2.
    const f32 vs = (nm[0] * start->x + nm[1] * start->y + nm[2] * start->z) * ls;
    const f32 ve = (nm[0] * end->x + nm[1] * end->y + nm[2] * end->z) * ls;
    const f32 lo = nm[3];
    if ((vs < lo) == (ve < lo)) {
        return 0;
    }
    const s32 result = vs < lo ? 1 : 2;
    // The segment midpoint's offset from lo, here 110 - 100 = 10. It is stored before the polygon
    // test, so it can change even when the answer is 0.
    g_BgSegmentPortalOffset = (vs + ve) * 0.5f - lo;
    const bg_portal_entry* poly = g_BgPortals[portal].offset_portal;
    const coord3d* p = bgPortalPoints(poly);
    const s32 np = poly->numPoints;
    const f32 d[3] = {end->x - start->x, end->y - start->y, end->z - start->z};
    s32 sign = 0;
    for (s32 i = 0; i < np; i++) {
        const coord3d& a = p[i];
        const coord3d& b = p[(i + 1) % np];
        const f32 ed[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        // n is the normal of the plane through this edge along the segment. The line passes
        // through a convex polygon when start is on the same side of all these planes, so a change
        // of sign means a miss.
        const f32 n[3] = {ed[1] * d[2] - ed[2] * d[1], ed[2] * d[0] - ed[0] * d[2],
                          ed[0] * d[1] - ed[1] * d[0]};
        // An edge of no length, or parallel to the segment, gives no plane to test, and the portal
        // counts as not crossed.
        if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) {
            return 0;
        }
        const f32 lhs = a.x * n[0] + a.y * n[1] + a.z * n[2];
        // ls brings start to the units of the portal's points; d needs no scaling, since its
        // length does not change the sign.
        const f32 rhs = (n[0] * start->x + n[1] * start->y + n[2] * start->z) * ls;
        const s32 s = lhs > rhs ? 1 : -1;
        if (sign != 0 && s != sign) {
            return 0;
        }
        sign = s;
    }
    return result;
}

s32 parse_global_vis_command_list(s32 pos, s32 execute) {
    return parseLevel(pos, execute, 0);
}

s32 getROOMID_isRendered(s32 room) {
    return bgRoomIsRendered(room);
}
s32 getROOMID_isNeighborToRendered(s32 room) {
    return room >= 0 && room < kBgMaxRooms ? g_BgRoomInfo[room].room_neighbor_to_rendered : 0;
}
s32 portBgRoomWalkSeen(s32 room) {
    // addHdRooms sets room_rendered far beyond what the portals reach, so the copy saved before it
    // answers instead.
    if (portKelmRoomsActive()) {
        return room >= 0 && room < kBgMaxRoomsJpn ? s_KlWalkSeen[room] : 0;
    }
    return getROOMID_isRendered(room);
}

s32 bgGet2dBboxByRoomId(s32 room, bbox2d* out) {
    // A set room_rendered does not promise an entry: barred rooms and rooms that found the list
    // full get the zero box and 0.
    for (s32 i = 0; i < g_BgNumberOfRoomsDrawn; i++) {
        if (dword_CODE_bss_8007FFA0[i].roomid == room) {
            *out = dword_CODE_bss_8007FFA0[i].bbox;
            return 1;
        }
    }
    *out = bbox2d{0, 0, 0, 0};
    return 0;
}

s32 bgCopyVisibleRoomsToList(u8* list, s32 max) {
    s32 n = 0;
    for (; n < num_visible_rooms_in_cur_global_vis_packet && n < max; n++) {
        list[n] = list_visible_rooms_in_cur_global_vis_packet[n];
    }
    return n;
}

void bgSetVisibleRoomsForTest(const u8* rooms, s32 count) {
    // Replaces the list the commands built; addCommandRoom still cuts it at kBgMaxCommandRooms.
    num_visible_rooms_in_cur_global_vis_packet = 0;
    for (s32 i = 0; i < count; i++) {
        addCommandRoom(rooms[i]);
    }
}

const bbox2d* bgFullScreenBox(void) {
    return &s_fullBox;
}
s32 bgPortalQueueSize(void) {
    return kBgPortalQueueSize;
}
s32 bgCommandRoomsSize(void) {
    return kBgMaxCommandRooms;
}
const bbox2d* bgVisWorkBox(void) {
    // Points at the live work box, whose contents change as further commands run.
    return &s_cmd.work;
}
s32 bgVisBlocked(void) {
    return current_visibility;
}
