// Room drawing, the scissor helpers and the render-mode patch tables.
#include "game/stage/bg_draw.h"

#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/mema.h"
#include "core/memp.h"
#include "core/vi.h"
#include "debug/debugmenu.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/player/movetolv.h"
#include "game/prop/impacts.h"
#include "game/prop/prop_standins.h"
#include "game/prop/proppasses.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_stream.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "kelm/level/kelm_level.h"
#include "kernel/port_addr.h"
#include "video/video.h"
#include "game/stage/frame_trace.h"
#include "game/prop/smoke.h"

namespace {

// The stage's one ambient and one directional light, in the console's light layout: the
// 8-byte ambient part, then the directional light.
struct Ambient {
    // The colour is held twice, each copy padded to four bytes, as the console's light format has
    // it.
    u8 col[3];
    s8 pad1;
    u8 colc[3];
    s8 pad2;
};
struct alignas(8) Lights1 {
    Ambient a;
    Light l[1];
};
// The display list is given the addresses of both parts, so the compiler must not move them: 8
// bytes of ambient light, then 16 of directional light.
static_assert(sizeof(Lights1) == 24 && offsetof(Lights1, l) == 8);
// The two light commands each give a length of 0x10, or 16 bytes. The ambient part has only 8, so
// a read of that length runs on into the directional light behind it; the two must stay together
// in one object.
Lights1 GlobalLight = {{{150, 150, 150}, 0, {150, 150, 150}, 0},
                       {{{{255, 255, 255}, 0, {255, 255, 255}, 0, {77, 77, 46}, 0}}}};

// The level-table row of the dam stage, whose room 35 is drawn first.
constexpr s32 kLevelEntryDam = 13;
// These constants are the first words of display-list commands, with the command number in the top
// byte. The second word, mostly an address, is added at each put.
constexpr u32 kGMoveMemLight1 = 0x03860010u;
constexpr u32 kGMoveMemLight2 = 0x03880010u;
constexpr u32 kGMoveMemLookAtX = 0x03840010u;
constexpr u32 kGMoveMemLookAtY = 0x03820010u;
constexpr u32 kGNumLights = 0xBC000002u;
// The middle part is the segment number times four: 0x3C is 4 * 15 for segment 0F, and 0x38 is 4 *
// 14 for segment 0E.
constexpr u32 kGSegment0F = 0xBC003C06u;
constexpr u32 kGSegment0E = 0xBC003806u;
constexpr u32 kGDl = 0x06000000u;
constexpr u32 kGMtxProjectionLoad = 0x01030040u;
constexpr u32 kGScissor = 0xED000000u;

// Advanced on each room pass, even with the trace off.
s32 s_d104Frame = 0;
// Set back to 0 by d294Bank on a new heap and advanced by bgLevelRender after that call.
s32 s_d294Frame = 0;
s32 s_replacements = 0;

using gbi::put;

using gbi::hostAddr;

// The environment is read on the first call only; later changes to it have no effect.
bool d104On() {
    static const bool on = std::getenv("QF_D104") != nullptr;
    return on;
}

// Replaces the current projection and does not combine with it, so whoever draws next with another
// projection has to load its own.
Gfx_le* loadProjection(Gfx_le* gdl, const Mtx* m) {
    return put(gdl, kGMtxProjectionLoad, hostAddr(m));
}

Gfx_le* roomScissor(Gfx_le* gdl, const bbox2d& b) {
    return bgScissorCurrentPlayerViewF(gdl, b.minx, b.miny, b.maxx, b.maxy);
}

bool drawRoomsAndProps() {
    return sub_GAME_7F0BD8F0() != 0;
}

// Props use the player's projection matrix, while rooms use the one from get_TOLVdata_field_10E0.
// This leaves the props' projection and the cleared fog mode behind, so room geometry drawn
// afterwards must set up both again.
Gfx_le* propPass(Gfx_le* gdl, s32 room, s32 pass) {
    gdl = loadProjection(gdl, currentPlayerGetProjectionMatrix());
    gdl = fogRenderClearFogMode(gdl);
    // The debug switches leave out the drawing alone; the projection and fog commands are still
    // written, so the state for what follows is the same.
    if (get_debug_do_draw_obj() && drawRoomsAndProps()) {
        gdl = chrpropsRenderPass(gdl, room, pass);
    }
    return gdl;
}

// Draws a room's secondary list and then its props of pass 1. Projection, scissor and fog are set
// each time because the propPass of the room before has changed the first and the last.
Gfx_le* translucentRoom(Gfx_le* gdl, const s_bound_info& e) {
    gdl = loadProjection(gdl, get_TOLVdata_field_10E0());
    gdl = roomScissor(gdl, e.bbox);
    gdl = fogSetRenderFogColor(gdl);
    if (get_debug_do_draw_bg() && drawRoomsAndProps()) {
        gdl = bgRenderRoomSecondary(gdl, e.roomid);
    }
    return propPass(gdl, e.roomid, 1);
}

void d104Frame(s32 n) {
    if (!d104On() || s_d104Frame >= 240000) {
        return;
    }
    // One line in 30 frames, with at most 40 rooms in it, keeps the trace readable.
    if (s_d104Frame % 30 == 0) {
        std::fprintf(stderr, "D104 f=%d curRoom=%d roomsDrawn=%d budget=%d :", s_d104Frame, g_BgCurrentRoom,
                     n, g_RoomLoadBudget);
        for (s32 i = 0; i < n && i < 40; i++) {
            const s_bound_info& e = dword_CODE_bss_8007FFA0[i];
            // The room number comes from the draw list, so it is checked against the table's rows
            // before it is used as an index.
            const s32 age =
                e.roomid >= 0 && e.roomid < bgRoomTableRows() ? g_BgRoomInfo[e.roomid].model_bin_loaded : 0;
            std::fprintf(stderr, " r%d(ld=%d %d,%d-%d,%d)", e.roomid, age, static_cast<s32>(e.bbox.minx),
                         static_cast<s32>(e.bbox.miny), static_cast<s32>(e.bbox.maxx),
                         static_cast<s32>(e.bbox.maxy));
        }
        std::fprintf(stderr, "\n");
    }
}

// Draws the visible rooms in two rounds. The first goes up through unk1 and draws each room's
// primary list between its props of passes 0 and 2. Scorch marks and bullet impacts follow, so
// they lie over the solid rooms but under what is translucent. The second round draws the
// translucent parts, by distance or down through unk1.
Gfx_le* roomAndPropPass(Gfx_le* gdl) {
    const s32 n = g_BgNumberOfRoomsDrawn;
    s_bound_info* list = dword_CODE_bss_8007FFA0;
    d104Frame(n);
    s_d104Frame++;
    if (levelentry_index == kLevelEntryDam) {
        // Done before lo and hi are taken, so the changed value counts in the range, and both
        // loops over unk1 use it.
        for (s32 i = 0; i < n; i++) {
            if (list[i].roomid == 35) {
                list[i].unk1 = 0;
            }
        }
    }
    s32 lo = INT_MAX, hi = INT_MIN;
    for (s32 i = 0; i < n; i++) {
        lo = list[i].unk1 < lo ? list[i].unk1 : lo;
        hi = list[i].unk1 > hi ? list[i].unk1 : hi;
    }
    // Goes through each order value and draws the rooms that have it, without moving the list.
    // Rooms with values 2, 0, 2 are drawn as entries 1, 0, 2: equal values keep their list order,
    // and values that no room has cost one empty round.
    for (s32 order = lo; n > 0 && order <= hi; order++) {
        for (s32 i = 0; i < n; i++) {
            const s_bound_info& e = list[i];
            if (e.unk1 != order) {
                continue;
            }
            gdl = propPass(gdl, e.roomid, 0);
            // The props just drawn have left their own projection loaded.
            gdl = loadProjection(gdl, get_TOLVdata_field_10E0());
            gdl = roomScissor(gdl, e.bbox);
            gdl = fogSetRenderFogColor(gdl);
            if (get_debug_do_draw_bg() && drawRoomsAndProps()) {
                gdl = bgRenderRoomPrimary(gdl, e.roomid);
            }
            gdl = propPass(gdl, e.roomid, 2);
        }
    }
    gdl = fogRenderClearFogMode(gdl);
    // The last room's scissor is still in force, and would cut off the marks that belong to other
    // rooms.
    gdl = bgScissorCurrentPlayerViewDefault(gdl);
    gdl = loadProjection(gdl, get_TOLVdata_field_10E0());
    gdl = explosionRenderScorchBuffer(gdl);
    gdl = explosionCallRenderBulletImpactOnProp(gdl);
    if (portQoLXluSort && n > 0) {
        // Farthest first by the squared distance from the eye to each room's box centre.
        static s32 order[256];
        static f32 dist[256];
        // Keeps the index within the two static arrays.
        const s32 m = n < 256 ? n : 256;
        const coord3d* eye = tolvviewGetCurrentPlayersPosition();
        for (s32 i = 0; i < m; i++) {
            const s32 r = list[i].roomid;
            f32 d = 0;
            // A room number outside the table has no box; its distance stays 0, which puts it at
            // the end.
            if (r >= 0 && r < bgRoomTableRows()) {
                const s_room_info& ri = g_BgRoomInfo[r];
                const f32 cx = (ri.minbounds.x + ri.maxbounds.x) * 0.5f - eye->x;
                const f32 cy = (ri.minbounds.y + ri.maxbounds.y) * 0.5f - eye->y;
                const f32 cz = (ri.minbounds.z + ri.maxbounds.z) * 0.5f - eye->z;
                d = cx * cx + cy * cy + cz * cz;
            }
            // Insertion sort with the largest distance first. The comparison is strict, so equal
            // distances keep their list order: 4, 9, 9 gives the order 1, 2, 0. The distances stay
            // squared, since the root would not change the order.
            s32 j = i;
            while (j > 0 && dist[j - 1] < d) {
                order[j] = order[j - 1];
                dist[j] = dist[j - 1];
                j--;
            }
            order[j] = i;
            dist[j] = d;
        }
        for (s32 i = 0; i < m; i++) {
            gdl = translucentRoom(gdl, list[order[i]]);
        }
    } else {
        // The reverse of the first round, so the rooms drawn first there come last here. Rooms
        // that share a value still keep their list order.
        for (s32 order = hi; n > 0 && order >= lo; order--) {
            for (s32 i = 0; i < n; i++) {
                if (list[i].unk1 == order) {
                    gdl = translucentRoom(gdl, list[i]);
                }
            }
        }
    }
    return gdl;
}

// The stage and permanent banks, printed in the first frames after each new stage heap.
void d294Bank() {
    static const bool on = std::getenv("QF_D294BANK") != nullptr;
    static s32 heap = -1;
    if (!on) {
        return;
    }
    if (g_MemaHeapStart != heap) {
        heap = g_MemaHeapStart;
        s_d294Frame = 0;
    }
    // The counter is 0 on the first frame of a heap, so six frames are printed, 0 to 5.
    if (s_d294Frame > 5) {
        return;
    }
    const MemoryPool& st = g_mempPools[MEMPOOL_STAGE];
    const MemoryPool& pe = g_mempPools[MEMPOOL_PERMANENT];
    std::fprintf(stderr, "D294B f=%d STAGE[%p..%p] pos=%p left=%d PERM[%p..%p] pos=%p left=%d needmm=%d\n",
                 s_d294Frame, static_cast<void*>(st.start), static_cast<void*>(st.end),
                 static_cast<void*>(st.pos), static_cast<s32>(mempGetBankSizeLeft(MEMPOOL_STAGE)),
                 static_cast<void*>(pe.start), static_cast<void*>(pe.end), static_cast<void*>(pe.pos),
                 static_cast<s32>(mempGetBankSizeLeft(MEMPOOL_PERMANENT)), needmemallocation);
}

// One replacement: a command whose two words equal find0 and find1 gets put0 and put1. A row with
// find0 = 0 ends a table, so each table needs one.
struct LutPair {
    u32 find0, find1, put0, put1;
};
const LutPair kCCRMLUT_UNKNOWN[] = {{0xFC26A004, 0x1F1093FF, 0xFC232DFF, 0xFFFFFE38}, {0, 0, 0, 0}};
// First words are the same on both sides here, so just the second changes: 0x0C192078 becomes
// 0xC8112078.
const LutPair kCCRMLUT_PRIMARY_ADDFOG[] = {{0xB900031D, 0x0C192078, 0xB900031D, 0xC8112078},
                                           {0xB900031D, 0x0C182078, 0xB900031D, 0xC8102078},
                                           {0xB900031D, 0x0C192D58, 0xB900031D, 0xC8112D58},
                                           {0xB900031D, 0x0C184DD8, 0xB900031D, 0xC8104DD8},
                                           {0xB900031D, 0x0C1849D8, 0xB900031D, 0xC81049D8},
                                           {0xB900031D, 0x0C193078, 0xB900031D, 0xC8113078},
                                           {0xB900031D, 0x0C192048, 0xB900031D, 0xC8112048},
                                           {0xB900031D, 0x0C182048, 0xB900031D, 0xC8102048},
                                           {0, 0, 0, 0}};
const LutPair kCCRMLUT_BILLBOARD[] = {{0xB900031D, 0x005049D8, 0xB900031D, 0x00553078},
                                      {0xB900031D, 0x0C1849D8, 0xB900031D, 0x0C193078},
                                      {0, 0, 0, 0}};
const LutPair kCCRMLUT_WATER[] = {{0xB900031D, 0x00552078, 0xB900031D, 0x00502078},
                                  {0xB900031D, 0x0C192078, 0xB900031D, 0x0C182078},
                                  {0, 0, 0, 0}};
const LutPair kCCRMLUT_CLOUD[] = {{0xB900031D, 0x0C1849D8, 0xB900031D, 0x0C184B50}, {0, 0, 0, 0}};
// Three rows that start with 0xB900031D, then the ten rows of kCCRMLUT_PRIMARY and one more. A
// change to those ten has to be made here too.
const LutPair kCCRMLUT_SECONDARY_ADDFOG[] = {{0xB900031D, 0x0C184DD8, 0xB900031D, 0xC8104DD8},
                                             {0xB900031D, 0x0C1849D8, 0xB900031D, 0xC81049D8},
                                             {0xB900031D, 0x0C193078, 0xB900031D, 0xC8113078},
                                             {0xFC26A004, 0x1F1093FF, 0xFC26A004, 0x1F1493FF},
                                             {0xFC121824, 0xFF33FFFF, 0xFC121A24, 0xFF37FFFF},
                                             {0xFC26A004, 0x1FFC93FC, 0xFC26A004, 0x1FFC93FD},
                                             {0xFC127E24, 0xFFFFF9FC, 0xFC127E24, 0xFFFFFBFD},
                                             {0xFC26A004, 0x1F1093FF, 0xFC26A004, 0x1F1493FF},
                                             {0xFC121824, 0xFF33FFFF, 0xFC121A24, 0xFF37FFFF},
                                             {0xFC26A004, 0x1FFC93FC, 0xFC26A004, 0x1FFC93FD},
                                             {0xFC127E24, 0xFFFFF9FC, 0xFC127E24, 0xFFFFFBFD},
                                             {0xFCFFFFFF, 0xFFFE7838, 0xFCFFFFFF, 0xFFFE7A38},
                                             {0xFCFFFFFF, 0xFFFE793C, 0xFCFFFFFF, 0xFFFE7B3D},
                                             {0xFC26E404, 0x1F10FFFF, 0xFC26E404, 0x1F14FFFF},
                                             {0, 0, 0, 0}};
const LutPair kCCRMLUT_PRIMARY[] = {{0xFC26A004, 0x1F1093FF, 0xFC26A004, 0x1F1493FF},
                                    {0xFC121824, 0xFF33FFFF, 0xFC121A24, 0xFF37FFFF},
                                    {0xFC26A004, 0x1FFC93FC, 0xFC26A004, 0x1FFC93FD},
                                    {0xFC127E24, 0xFFFFF9FC, 0xFC127E24, 0xFFFFFBFD},
                                    {0xFC26A004, 0x1F1093FF, 0xFC26A004, 0x1F1493FF},
                                    {0xFC121824, 0xFF33FFFF, 0xFC121A24, 0xFF37FFFF},
                                    {0xFC26A004, 0x1FFC93FC, 0xFC26A004, 0x1FFC93FD},
                                    {0xFC127E24, 0xFFFFF9FC, 0xFC127E24, 0xFFFFFBFD},
                                    {0xFCFFFFFF, 0xFFFE7838, 0xFCFFFFFF, 0xFFFE7A38},
                                    {0xFCFFFFFF, 0xFFFE793C, 0xFCFFFFFF, 0xFFFE7B3D},
                                    {0, 0, 0, 0}};
// Has the same ten rows as kCCRMLUT_PRIMARY, so a change meant for both must be made in both.
const LutPair kCCRMLUT_SECONDARY[] = {{0xFC26A004, 0x1F1093FF, 0xFC26A004, 0x1F1493FF},
                                      {0xFC121824, 0xFF33FFFF, 0xFC121A24, 0xFF37FFFF},
                                      {0xFC26A004, 0x1FFC93FC, 0xFC26A004, 0x1FFC93FD},
                                      {0xFC127E24, 0xFFFFF9FC, 0xFC127E24, 0xFFFFFBFD},
                                      {0xFC26A004, 0x1F1093FF, 0xFC26A004, 0x1F1493FF},
                                      {0xFC121824, 0xFF33FFFF, 0xFC121A24, 0xFF37FFFF},
                                      {0xFC26A004, 0x1FFC93FC, 0xFC26A004, 0x1FFC93FD},
                                      {0xFC127E24, 0xFFFFF9FC, 0xFC127E24, 0xFFFFFBFD},
                                      {0xFCFFFFFF, 0xFFFE7838, 0xFCFFFFFF, 0xFFFE7A38},
                                      {0xFCFFFFFF, 0xFFFE793C, 0xFCFFFFFF, 0xFFFE7B3D},
                                      {0, 0, 0, 0}};
const LutPair kCCRMLUT_WALLETTOLV[] = {{0xBA001402, 0x00000000, 0xBA001402, 0x00100000},
                                       {0xB900031D, 0x00502048, 0xB900031D, 0x08D02048},
                                       {0xFC127E24, 0xFFFFF9FC, 0xFC127FFF, 0xFFFFF838},
                                       {0, 0, 0, 0}};
// Each row here changes both words. Its results do not match any row of kCCRMLUT_PRIMARY, nor the
// other way round, so the first of the two tables applied to a command decides its final form.
const LutPair kCCRMLUT_FIXFOGALPHA3[] = {{0xFC127E24, 0xFFFFF9FC, 0xFC137E26, 0xFFFFFBFD},
                                         {0xFC121824, 0xFF33FFFF, 0xFC131A26, 0xFF37FFFF},
                                         {0xFC127E24, 0xFFFFF9FC, 0xFC137E26, 0xFFFFFBFD},
                                         {0xFC121824, 0xFF33FFFF, 0xFC131A26, 0xFF37FFFF},
                                         {0xFCFFFFFF, 0xFFFE793C, 0xFC637EC6, 0xFFFFFBFD},
                                         {0xFC26A004, 0x1FFC93FC, 0xFC26A006, 0x1FFC93FD},
                                         {0xFC26A004, 0x1F1093FF, 0xFC26A006, 0x1F1493FF},
                                         {0xFC26A004, 0x1FFC93FC, 0xFC26A006, 0x1FFC93FD},
                                         {0xFC26A004, 0x1F1093FF, 0xFC26A006, 0x1F1493FF},
                                         {0xFC26E404, 0x1FFCFFFC, 0xFC26E406, 0x1FFCFFFD},
                                         {0xFC26E404, 0x1F10FFFF, 0xFC26E406, 0x1F14FFFF},
                                         {0xFC26E404, 0x1FFCFFFC, 0xFC26E406, 0x1FFCFFFD},
                                         {0xFC26E404, 0x1F10FFFF, 0xFC26E406, 0x1F14FFFF},
                                         {0xFCFFFFFF, 0xFFFE7838, 0xFC637FFF, 0xFFFFFA38},
                                         {0, 0, 0, 0}};

// The position in this array is the table number that callers pass, so the order must agree with
// the CCRMLUT constants. bgApplyDynamicCCRMLUT accepts numbers up to CCRMLUT_FIXFOGALPHA3, the
// last entry.
const LutPair* const ptrDynamic_CC_RM_LUT[] = {
    kCCRMLUT_UNKNOWN,    kCCRMLUT_PRIMARY_ADDFOG,   kCCRMLUT_BILLBOARD, kCCRMLUT_WATER,
    kCCRMLUT_CLOUD,      kCCRMLUT_SECONDARY_ADDFOG, kCCRMLUT_PRIMARY,   kCCRMLUT_SECONDARY,
    kCCRMLUT_WALLETTOLV, kCCRMLUT_FIXFOGALPHA3,
};

} // namespace

Gfx_le* bgScissorCurrentPlayerView(Gfx_le* gdl, s32 left, s32 top, s32 right, s32 bottom) {
    const s32 vl = viGetViewLeft(), vt = viGetViewTop();
    const s32 vr = vl + viGetViewWidth(), vb = vt + viGetViewHeight();
    // Every edge is kept inside the viewport, so a box wholly off the view gives an empty
    // rectangle at its edge and no edge wraps in the 12-bit fields.
    const auto clamp = [](s32 v, s32 lo, s32 hi) { return v < lo ? lo : (v > hi ? hi : v); };
    left = clamp(left, vl, vr);
    top = clamp(top, vt, vb);
    right = clamp(right, vl, vr);
    bottom = clamp(bottom, vt, vb);
    // The command takes quarter pixels in 12-bit fields, hence the factor 4. A box from 10, 20 to
    // 310, 220 inside the view gives 0xED028050 and 0x004D8370.
    const u64 w0 =
        kGScissor | (static_cast<u64>(left * 4) & 0xFFF) << 12 | (static_cast<u64>(top * 4) & 0xFFF);
    const u64 w1 = (static_cast<u64>(right * 4) & 0xFFF) << 12 | (static_cast<u64>(bottom * 4) & 0xFFF);
    return put(gdl, w0, w1);
}

Gfx_le* bgScissorCurrentPlayerViewDefault(Gfx_le* gdl) {
    return bgScissorCurrentPlayerView(gdl, viGetViewLeft(), viGetViewTop(),
                                      viGetViewLeft() + viGetViewWidth(), viGetViewTop() + viGetViewHeight());
}

// Left and top are cut down and right and bottom rounded up, so pixels that are only partly
// covered stay inside: 10.7 to 20.2 becomes 10 to 21.
Gfx_le* bgScissorCurrentPlayerViewF(Gfx_le* gdl, f32 left, f32 top, f32 right, f32 bottom) {
    // Converting a NaN or a value outside the int range is undefined in C++, so such a value
    // becomes INT_MIN, which the clamp then moves to the left or top edge of the view.
    const auto trunc = [](f32 v) {
        return v >= -2147483648.0f && v < 2147483648.0f ? static_cast<s32>(v) : INT_MIN;
    };
    // Past the int range a right or bottom edge saturates (it is clamped to the view after).
    const auto up = [](f32 v) {
        const f32 c = std::ceil(v);
        return c >= 2147483648.0f ? INT_MAX : (c >= -2147483648.0f ? static_cast<s32>(c) : INT_MIN);
    };
    return bgScissorCurrentPlayerView(gdl, trunc(left), trunc(top), up(right), up(bottom));
}

// Ten buffers are used in turn, so one call to print can hold several room names. A result lasts
// until the tenth call after it. The buffers are shared, so they do not suit calls from several
// threads.
char* bgDebPrintROOMID(s32 room) {
    static char buffers[10][9];
    static s32 next = 0;
    char* b = buffers[next];
    next = (next + 1) % 10;
    // Nine bytes hold "ROOM", four digits and the end mark; a longer number is cut, so 12345 gives
    // "ROOM1234".
    std::snprintf(b, sizeof buffers[0], "ROOM%d", room);
    return b;
}

Gfx_le* bgRenderRoomPrimary(Gfx_le* gdl, s32 room) {
    if (room < 0 || room >= g_MaxNumRooms) {
        return gdl;
    }
    s_room_info& ri = g_BgRoomInfo[room];
    // Each attempt takes one from the budget, whether or not the load succeeds. At 0 nothing more
    // is loaded here, and a room that is not loaded adds nothing to the display list.
    if (!ri.model_bin_loaded && g_RoomLoadBudget > 0) {
        g_RoomLoadBudget--;
        bgLoadRoomModelData(room);
    }
    if (!ri.model_bin_loaded) {
        static s32 lines = 0;
        if (d104On() && lines < 4000) {
            lines++;
            std::fprintf(stderr, "D104 SKIP room=%d budget=%d\n", room, g_RoomLoadBudget);
        }
        return gdl;
    }
    // The room's matrix goes in before the kelm test, so a room that is skipped there still leaves
    // its matrix command in the list.
    gdl = applyRoomMatrixToDisplayList(gdl, room);
    if (kelmLevelRoomSkip(room)) {
        return gdl;
    }
    // Segment 0E is shared by all rooms, so it must point to this room's vertices before the
    // room's list is called.
    gdl = put(gdl, kGSegment0E, osVirtualToPhysical(ri.vertices));
    gdl = kelmLevelRoomCull(gdl, room);
    gdl = put(gdl, kGDl, osVirtualToPhysical(ri.ptr_expanded_mapping_info));
    // The field holds more than a flag: d104Frame prints it as an age, and drawing sets it back to
    // 1. A room skipped by kelm returns earlier and does not get this.
    ri.model_bin_loaded = 1;
    return gdl;
}

Gfx_le* bgRenderRoomSecondary(Gfx_le* gdl, s32 room) {
    if (room < 0 || room >= g_MaxNumRooms) {
        return gdl;
    }
    s_room_info& ri = g_BgRoomInfo[room];
    // Tested before loading, so a room without a secondary list is not loaded on this path.
    if (g_BgRoomTable == nullptr || g_BgRoomTable[room].pSecMappingBin == 0) {
        return gdl;
    }
    if (!ri.model_bin_loaded) {
        // This load does not touch g_RoomLoadBudget, unlike the one for the primary list.
        bgLoadRoomModelData(room); // drawn from the next frame on
        return gdl;
    }
    // The table can name a secondary list while the loaded model has no expanded one; then there
    // is nothing to call.
    if (ri.ptr_secondary_expanded_mapping_info == nullptr) {
        return gdl;
    }
    gdl = applyRoomMatrixToDisplayList(gdl, room);
    if (kelmLevelRoomSkip(room)) {
        return gdl;
    }
    gdl = put(gdl, kGSegment0E, osVirtualToPhysical(ri.vertices));
    gdl = kelmLevelRoomCull(gdl, room);
    gdl = put(gdl, kGDl, osVirtualToPhysical(ri.ptr_secondary_expanded_mapping_info));
    ri.model_bin_loaded = 1;
    return gdl;
}

// Writes the level's part of the frame: lights, look-at vectors and segment 0F, then either the
// whole-stage list or the rooms with their props. At the end it loads the viewport's projection
// and multiplies it by the player's matrix, for whatever is drawn next.
Gfx_le* bgLevelRender(Gfx_le* gdl) {
    frameTraceNote("bgLevelRender"); // the frame's room pass
    d294Bank();
    s_d294Frame++;
    // The value is 0x80000000 plus 32 for each light, counting the ambient one: 32 * 2 = 0x40.
    gdl = put(gdl, kGNumLights, 0x80000040u);
    gdl = put(gdl, kGMoveMemLight1, hostAddr(&GlobalLight.l[0]));
    // The ambient light goes in the slot after the last directional light, so with one directional
    // light it is the second.
    gdl = put(gdl, kGMoveMemLight2, hostAddr(&GlobalLight.a));
    LookAt* look = sub_GAME_7F078474();
    gdl = put(gdl, kGMoveMemLookAtX, hostAddr(look != nullptr ? &look->l[0] : nullptr));
    gdl = put(gdl, kGMoveMemLookAtY, hostAddr(look != nullptr ? &look->l[1] : nullptr));
    // Addresses with segment 0F then lead into the primary part in memory. This has to come before
    // the whole-stage list, whose address is passed on just as the file gives it.
    gdl = put(gdl, kGSegment0F, ptr_bg_data != nullptr ? osVirtualToPhysical(ptr_bg_data) : 0);
    if (g_BgMode == 1) {
        gdl = put(gdl, kGDl, g_BgWholeStageDl);
    } else {
        gdl = fogSetRenderFogColor(gdl);
        chrpropsBeginRenderPasses();
        gdl = roomAndPropPass(gdl);
        chrpropsEndRenderPasses();
        // The rooms leave their last scissor and fog settings behind; the full view and the
        // cleared fog mode are put back for what follows.
        gdl = bgScissorCurrentPlayerViewDefault(gdl);
        gdl = fogRenderClearFogMode(gdl);
    }
    // The frame's own copy of the viewport's projection: the shared one is rewritten for the
    // next frame while the render thread may still draw this one.
    const Mtx* proj = currentPlayerGetProjectionMatrix();
    gdl = loadProjection(gdl, proj != nullptr ? proj : &g_viProjectionMatrix);
    // Multiplies the projection loaded just before, so the two commands must stay in this order.
    return put(gdl, 0x01010040u, hostAddr(tolvviewGfxPlayerField5cMatrix())); // projection, multiply
}

// Rewrites the commands from start in place, so the list has to be writable. A null start or a
// table number outside the array does nothing.
void bgApplyDynamicCCRMLUT(Gfx_le* start, Gfx_le* end, s32 table) {
    if (start == nullptr || table < 0 || table > CCRMLUT_FIXFOGALPHA3) {
        return;
    }
    const LutPair* pairs = ptrDynamic_CC_RM_LUT[table];
    // With an end given, the scan covers all commands before it, whatever they are. Without one it
    // runs to the first command 0xB8, the end of a display list, which must therefore be present.
    for (Gfx_le* c = start; end != nullptr ? c < end : (c->w0 >> 24 & 0xFF) != 0xB8; c++) {
        // The search does not stop at a match, so the rows after it are compared with the words
        // already replaced. A new row whose find words equal an earlier row's put words would
        // change the command a second time.
        for (const LutPair* p = pairs; p->find0 != 0; p++) {
            if (c->w0 == p->find0 && c->w1 == p->find1) {
                c->w0 = p->put0;
                c->w1 = p->put1;
                s_replacements++;
            }
        }
    }
}

// Counts over all tables and calls; nothing here sets it back, so compare two readings to get the
// number for one list.
s32 bgDynamicCCRMLUTReplacements(void) {
    return s_replacements;
}
