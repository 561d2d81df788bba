#pragma once
// The background's run-time tables: the room records, the portal table and its polygons, the
// drawn-room list with its screen boxes, the visibility commands and the stage's scale values.
// load_bg_file (bg.h) fills them; the room streaming, the visibility pass and the portal
// replay of in-between images read them.
#include <cstddef>

#include "game/math/matrix_types.h"
#include "types.h"

// Room records: 150 (139 in the PAL build).
constexpr s32 kBgMaxRoomsJpn = 150;
constexpr s32 kBgMaxRoomsPal = 139;
#ifdef TAMRO_REGION_PAL
constexpr s32 kBgMaxRooms = TAMRO_REGION_PAL ? kBgMaxRoomsPal : kBgMaxRoomsJpn;
// The drawn-room list: 204 entries (124 in the PAL build).
constexpr s32 kBgMaxDrawnRooms = TAMRO_REGION_PAL ? 124 : 204;
// The portal queue of the visibility flood: 500 entries (250 in the PAL build).
constexpr s32 kBgPortalQueueSize = TAMRO_REGION_PAL ? 250 : 500;
// Rooms the visibility commands may add in one frame: 152 (140 in the PAL build).
constexpr s32 kBgMaxCommandRooms = TAMRO_REGION_PAL ? 140 : 152;
#endif
// Portals a stage may have: the screen-box cache and the vertical-portal table hold 200.
constexpr s32 kBgMaxPortals = 200;

// A screen box in pixels: left, top, right, bottom.
struct bbox2d {
    f32 minx, miny, maxx, maxy;
};
static_assert(sizeof(bbox2d) == 16);

// ---- the background file (PC layout: little-endian header and tables) ----

// Every reference inside the file is 0x0F000000 plus a byte offset from the file's start.
constexpr u32 kBgSegment = 0x0F000000;

struct bg_header {
    u32 whole_stage_dl; // a single display list for the whole stage; 0 for a stage of rooms
    u32 room_table;
    u32 portal_table;
    u32 vis_commands; // 0: none
    u32 room_floats;  // 0: none; nothing reads it
};
static_assert(sizeof(bg_header) == 20);

struct bg_room_data {
    u32 pPointTableBin; // compressed vertex block, 0: none
    u32 pPriMappingBin; // compressed opaque display list
    u32 pSecMappingBin; // compressed translucent display list, 0: none
    coord3d pos;        // the room's origin, file units
};
static_assert(sizeof(bg_room_data) == 24 && offsetof(bg_room_data, pos) == 12);

// A portal polygon: its point count and then the points (file units).
struct bg_portal_entry {
    u8 numPoints;
    u8 pad[3];
    // numPoints coord3d follow.
};
static_assert(sizeof(bg_portal_entry) == 4);
inline const coord3d* bgPortalPoints(const bg_portal_entry* p) {
    return reinterpret_cast<const coord3d*>(reinterpret_cast<const u8*>(p) + sizeof(bg_portal_entry));
}

// One row of the portal table; the table ends with a row whose offset_portal is null. In the
// file the slot holds the polygon's segment address in its low half; the load puts the
// polygon's address there.
struct bg_portal_data_entry {
    bg_portal_entry* offset_portal;
    u8 connectedRoom1, connectedRoom2;
    u8 controlbytes1; // bit 0 blocked (a closed door), bit 1 special portal
    u8 controlbytes2; // plane tolerance: (low nibble) × 0.25 × 2^(high nibble), file units
    u8 pad[4];
};
static_assert(sizeof(bg_portal_data_entry) == 16 && offsetof(bg_portal_data_entry, connectedRoom1) == 8);

// An 8-byte visibility command or operand: type, length in entries, two pad bytes, argument.
struct bg_vis_command {
    u8 type;
    u8 length;
    u8 pad[2];
    s32 arg;
};
static_assert(sizeof(bg_vis_command) == 8);

// ---- run-time records ----

// A loaded room's per-vertex-load bounding box (file units), for the ray tests.
struct RoomVtxBatchBounds {
    s16 gdlindex;
    s16 pad;
    s32 min[3];
    s32 max[3];
};
static_assert(sizeof(RoomVtxBatchBounds) == 28);

struct s_room_info {
    u8 room_rendered;             // in this frame's drawn-room list
    u8 room_neighbor_to_rendered; // not drawn, but shares a portal with a drawn room
    u8 model_bin_loaded;          // 0 unloaded, else the age 1..4 since last drawn
    u8 portal_visit_count;        // flood entries this frame, saturating at 255
    void* vertices;
    Gfx_le* ptr_expanded_mapping_info;
    Gfx_le* ptr_secondary_expanded_mapping_info;
    s32 csize_point_index_binary, csize_primary_DL_binary, csize_secondary_DL_binary;
    s32 usize_point_index_binary, usize_primary_DL_binary, usize_secondary_DL_binary;
    s32 cur_room_totalsize; // heap bytes of the last load; -1 before the first
    RoomVtxBatchBounds* vtx_batch_bounds;
    s16 num_vtx_batch_bounds;
    u8 room_loaded_mask;          // suppressed for this frame by a visibility command
    u8 field_35;                  // keep resident (preloaded by a visibility command)
    s16 field_36;                 // room-transform slot, -1 none
    coord3d minbounds, maxbounds; // file units
};

// A room of the drawn-room list.
struct s_bound_info {
    s32 roomid;
    s32 unk1; // order value: the greatest portal depth it was reached at
    bbox2d bbox;
    s32 next; // flags: 1 camera's room or added wholesale, 2 reached through a special portal
};

extern u8* ptr_bg_data; // the file's primary part in memory; segment 0x0F resolves against it
extern bg_header* g_BgHeader;
extern bg_room_data* g_BgRoomTable;
extern bg_portal_data_entry* g_BgPortals;
extern s32 g_BgPortalCount;
extern s_room_info* g_BgRoomInfo; // kBgMaxRooms rows of the region
extern s_bound_info dword_CODE_bss_8007FFA0[];
extern s32 g_BgNumberOfRoomsDrawn;
extern bg_vis_command* dword_CODE_bss_8007FF90; // the visibility commands, null: none
extern s32 g_BgVisCommandCount; // entries of the list inside the primary part; bounds every read
extern s32 g_BgStack[20];
extern s32 g_BgStackCount;
extern s32 g_BgCurrentRoom;
extern s32 g_MaxNumRooms;
extern s32 levelentry_index;
extern s32 D_8004489C; // the flood's depth limit (15)
extern f32 mCurrentLevelVisibilityScale;
extern f32 room_data_float1; // levelscale
extern f32 room_data_float2; // 1 / levelscale
extern u32 g_BgPrimarySize;  // bytes of the primary part
extern s32 g_BgMode;         // 1 single-list stage, 2 rooms and portals
extern u32 g_BgWholeStageDl; // header word 0 of a single-list stage
extern u8 g_BgPortalVertical[kBgMaxPortals];
extern s32 g_RoomLoadBudget;

// Rows in g_BgRoomInfo in this program, and entries of the drawn-room list.
s32 bgRoomTableRows(void);
s32 bgDrawnListSize(void);

// Unit normal of the portal's plane through its first three points p0, p1, p2, as
// (p0 − p1) × (p2 − p1) normalised (a zero vector stays zero), and the smallest and largest
// normal · point over its points (out[0..2], out[3], out[4]). Zeros for a portal out of range.
void sub_GAME_7F0B96CC(s32 portalnum, f32 out[5]);
