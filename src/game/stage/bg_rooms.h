#pragma once
// Stand-in for the background module's room and portal tables, the drawn-room list, the
// visibility commands and the stage values the portal replay reads. Nothing fills them until
// the background loader exists; tests fill them with synthetic stages.
#include "game/math/matrix_types.h"
#include "types.h"

// Room tables: 150 rooms (139 in the PAL build).
constexpr s32 kBgMaxRoomsJpn = 150;
constexpr s32 kBgMaxRoomsPal = 139;
#ifdef TAMRO_REGION_PAL
constexpr s32 kBgMaxRooms = TAMRO_REGION_PAL ? kBgMaxRoomsPal : kBgMaxRoomsJpn;
#endif

// A screen box in pixels.
struct bbox2d {
    f32 left, top, right, bottom;
};
static_assert(sizeof(bbox2d) == 16);

// A portal polygon: its point count and then the points.
struct bg_portal_entry {
    u8 numPoints;
    u8 pad[3];
    // numPoints coord3d follow.
};
static_assert(sizeof(bg_portal_entry) == 4);
inline const coord3d* bgPortalPoints(const bg_portal_entry* p) {
    return reinterpret_cast<const coord3d*>(reinterpret_cast<const u8*>(p) + sizeof(bg_portal_entry));
}

// One row of the portal table; the table ends with a row whose offset_portal is null.
struct bg_portal_data_entry {
    bg_portal_entry* offset_portal;
    u8 connectedRoom1, connectedRoom2;
    u8 controlbytes1; // bit 0 closes the portal to the walk, bit 1: the room beyond needs its own test
    u8 controlbytes2; // thickness margin: (low nibble) × 2^((high nibble) − 2)
};

// Per room: its vertex block (null while not loaded) and its bounding box.
struct s_room_info {
    void* vertices;
    coord3d minbounds, maxbounds;
};

// A room the game drew this frame with its screen box.
struct s_bound_info {
    s32 roomid;
    bbox2d bbox;
};
constexpr s32 kBgMaxDrawnRooms = 256;

// An 8-byte visibility command: type, length in records, two pad bytes, argument.
struct bg_vis_command {
    u8 type;
    u8 length;
    u8 pad[2];
    s32 arg;
};
static_assert(sizeof(bg_vis_command) == 8);

extern bg_portal_data_entry* g_BgPortals;
extern s_room_info* g_BgRoomInfo; // kBgMaxRooms rows of the region
extern s_bound_info dword_CODE_bss_8007FFA0[kBgMaxDrawnRooms];
extern s32 g_BgNumberOfRoomsDrawn;
extern bg_vis_command* dword_CODE_bss_8007FF90;
extern s32 g_BgVisCommandCount; // records in the visibility list (0: none); bounds every read of it
extern s32 g_BgStack[20];
extern s32 g_BgStackCount;
extern s32 g_BgCurrentRoom;
extern s32 g_MaxNumRooms;
extern s32 levelentry_index;
extern s32 D_8004489C;
extern f32 mCurrentLevelVisibilityScale;
extern f32 room_data_float1;
extern f32 room_data_float2;

// Rows in g_BgRoomInfo in this program.
s32 bgRoomTableRows(void);

// Unit normal of the portal's plane and the smallest and largest normal · point over its points
// (out[0..2], out[3], out[4]); zeros for a portal with fewer than 3 points or out of range.
void sub_GAME_7F0B96CC(s32 portalnum, f32 out[5]);
