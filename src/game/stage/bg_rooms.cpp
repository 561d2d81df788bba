// The background's run-time tables (see bg_rooms.h).
#include "game/stage/bg_rooms.h"

namespace {
// Defines the storage the background code shares, in its state before a stage is loaded: no file,
// no rooms or portals, and scales of one. Room records and drawn rooms live in fixed arrays whose
// sizes the two functions report, while the file's tables are pointers that start null.
s_room_info s_roomInfo[kBgMaxRooms];
}

u8* ptr_bg_data = nullptr;
bg_header* g_BgHeader = nullptr;
bg_room_data* g_BgRoomTable = nullptr;
bg_portal_data_entry* g_BgPortals = nullptr;
s32 g_BgPortalCount = 0;
// Points at the fixed array from the start, so a non-null value does not show that a stage is
// loaded.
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
s32 D_8004489C = 15;
f32 mCurrentLevelVisibilityScale = 1.0f;
f32 room_data_float1 = 1.0f;
f32 room_data_float2 = 1.0f;
u32 g_BgPrimarySize = 0;
s32 g_BgMode = 0;
u32 g_BgWholeStageDl = 0;
u8 g_BgPortalVertical[kBgMaxPortals];
s32 g_RoomLoadBudget = 200;

s32 bgRoomTableRows(void) {
    return kBgMaxRooms;
}
s32 bgDrawnListSize(void) {
    return kBgMaxDrawnRooms;
}
