#pragma once
// The stage background: load_bg_file reads a stage's background file (header, room and
// portal tables, visibility commands) and its stand-tile file, and sets up the room records
// and portal flags of bg_rooms.h; the portal queries and flag operations the doors and debug
// tools use. Game thread only.
#include "game/stage/bg_rooms.h"
#include "types.h"

// Registers the module's debug block; once at boot.
void bgInit(void);

// Loads the background of `stage` (the level-table row whose levelID matches, else row 0). A
// missing file, or a file the checks refuse, ends the process with a D988 line and exit 1.
void load_bg_file(s32 stage);
// load_bg_file without the exit: 1 when loaded, else 0 with the reason the file was refused
// (the absent-file exit stays).
s32 bgLoadFileChecked(s32 stage, const char** why);

s32 getMaxNumRooms(void);
f32 get_room_data_float1(void); // levelscale
f32 get_room_data_float2(void); // 1 / levelscale
f32 bgGetLevelVisibilityScale(void);

// The name of the loaded background file and its size on the cartridge.
extern char* g_BgFileName;
extern u32 g_BgFileSize;
extern void* gptr_stan;     // the stand-tile file in the stage bank
extern f32* g_BgRoomFloats; // the per-room float table, null when absent
// Room `room`'s value in the per-room float table (its entry room + 1); 0 without a table or for
// an entry past the file's primary part.
f32 sub_GAME_7F0B4F9C(s32 room);

// The index of the portal whose polygon lies at `address`; 0 when none.
s32 getIndexOfPORTALID(const void* address);
// 1 when a portal joins the two rooms (either order).
s32 bgRoomsSharePortal(s32 room1, s32 room2);
// The distinct rooms joined to `room` by portals, in portal order, at most `max`; the count.
s32 bgGetConnectedRooms(s32 room, s32* list, s32 max);
// A portal's tolerance in file units from its encoded byte.
f32 bgPortalTolerance(u8 controlbytes2);

// Portal flags (portal numbers outside the table are ignored; reads give 0).
void bgToggleDataPortalsContrlBytes1Bit1(s32 portal, s32 open); // open 0 sets blocked
s32 bgGetDataPortalsControlBytes1Bit1(s32 portal);              // bit 0: blocked
s32 bgGetDataPortalsControlBytes1Bit2(s32 portal);              // bit 1: special
void bgSetDataPortalsControlBytes1Bit2(s32 portal);
void bgClearDataPortalsControlBytes1Low2Bits(s32 portal); // clears bit 1, keeps bit 0
void bgSwapConnectedRooms(s32 portal);
s32 bgGetDataPortalsControlBytes2(s32 portal);
void bgPortalToleranceStepUp(s32 portal);
void bgPortalToleranceStepDown(s32 portal);

// The special-portal table: a level-table index, (first, last) portal ranges, then 255.
extern const u8 specialportalarray[];
extern const s32 specialportalarraySize;
