// Stand-in for the background module's room and portal tables (see bg_rooms.h).
#include "game/stage/bg_rooms.h"

#include <cmath>

namespace {
s_room_info s_roomInfo[kBgMaxRooms];
}

bg_portal_data_entry* g_BgPortals = nullptr;
s_room_info* g_BgRoomInfo = s_roomInfo;
s_bound_info dword_CODE_bss_8007FFA0[kBgMaxDrawnRooms];
s32 g_BgNumberOfRoomsDrawn = 0;
bg_vis_command* dword_CODE_bss_8007FF90 = nullptr;
s32 g_BgVisCommandCount = 0;
s32 g_BgStack[20];
s32 g_BgStackCount = 0;
s32 g_BgCurrentRoom = 0;
s32 g_MaxNumRooms = 0;
s32 levelentry_index = 0;
s32 D_8004489C = 0;
f32 mCurrentLevelVisibilityScale = 1.0f;
f32 room_data_float1 = 1.0f;
f32 room_data_float2 = 1.0f;

s32 bgRoomTableRows(void) {
    return kBgMaxRooms;
}

void sub_GAME_7F0B96CC(s32 portalnum, f32 out[5]) {
    for (int i = 0; i < 5; i++) {
        out[i] = 0.0f;
    }
    if (g_BgPortals == nullptr || portalnum < 0) {
        return;
    }
    for (s32 i = 0; i <= portalnum; i++) {
        if (g_BgPortals[i].offset_portal == nullptr) {
            return;
        }
    }
    const bg_portal_entry* e = g_BgPortals[portalnum].offset_portal;
    if (e->numPoints < 3) {
        return;
    }
    const coord3d* p = bgPortalPoints(e);
    const f32 ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, az = p[1].z - p[0].z;
    const f32 bx = p[2].x - p[0].x, by = p[2].y - p[0].y, bz = p[2].z - p[0].z;
    f32 n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    const f32 len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0.0f)) {
        return;
    }
    for (f32& c : n) {
        c /= len;
    }
    f32 lo = 0, hi = 0;
    for (int i = 0; i < e->numPoints; i++) {
        const f32 d = n[0] * p[i].x + n[1] * p[i].y + n[2] * p[i].z;
        lo = i == 0 ? d : std::fmin(lo, d);
        hi = i == 0 ? d : std::fmax(hi, d);
    }
    out[0] = n[0], out[1] = n[1], out[2] = n[2], out[3] = lo, out[4] = hi;
}
