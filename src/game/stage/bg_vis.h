#pragma once
// Room visibility: once per player per frame, the camera's room is found, the stage's
// visibility commands run, and a breadth-first flood through the portals builds the drawn-room
// list, each room with the screen box through which it is seen. Game thread only.
#include "game/stage/bg_rooms.h"
#include "types.h"

// One step of the flood: the room it comes from, the portal, the depth and the inherited box.
struct bg_queued_portal_entry {
    s32 fromroom;
    s32 portal;
    s32 depth;
    bbox2d box;
};

// The per-player entry of the render pass (current player set).
void bgRoomVisibilityRelated(void);
// The passes of one player (the authored one first when the diagnostics ask for it).
void bgDetermineVisibleRooms(void);

// Adds a room to the drawn list (or widens its entry); the flag it had before, 0 when new or
// suppressed. `box` is widened to the room's accumulated box.
s32 sub_GAME_7F0B39BC(s32 room, s32 order, bbox2d* box, s32 flag);
// 1 when the room's bounding box can be on screen inside `box`.
s32 bgIsRoomOnScreen(s32 room, const bbox2d* box);
// The portal's screen box (cached for the frame); the points projected, 0 when there is none.
s32 sub_GAME_7F0B5864(s32 portal, bbox2d* out);
// Whether the segment start→end (world units) crosses the portal: 0 no, 1 from the low side,
// 2 from the high side. The crossing's offset from the plane is kept in
// g_BgSegmentPortalOffset.
s32 sub_GAME_7F0B9F14(s32 portal, const coord3d* start, const coord3d* end);
extern f32 g_BgSegmentPortalOffset;
// Runs the visibility commands from entry `pos`; the entry where the list level ended.
s32 parse_global_vis_command_list(s32 pos, s32 execute);

s32 getROOMID_isRendered(s32 room);
#ifdef TAMRO_REGION_PAL
// The same, inline for region code: the prop passes ask it for every prop on screen once for
// every drawn room.
inline s32 bgRoomIsRendered(s32 room) {
    return room >= 0 && room < kBgMaxRooms ? g_BgRoomInfo[room].room_rendered : 0;
}
#endif
s32 getROOMID_isNeighborToRendered(s32 room);
s32 portBgRoomWalkSeen(s32 room);
// The room's box in the drawn list and 1; a zero box and 0 when it is not there.
s32 bgGet2dBboxByRoomId(s32 room, bbox2d* out);
// The rooms the commands added this frame, at most `max`; the count.
s32 bgCopyVisibleRoomsToList(u8* list, s32 max);
// Tests: this frame's list of visible rooms as if the visibility pass had made it.
void bgSetVisibleRoomsForTest(const u8* rooms, s32 count);

// The current player's screen box of the last pass.
const bbox2d* bgFullScreenBox(void);
// Sizes of the region's drawn list, portal queue and command-added list.
s32 bgPortalQueueSize(void);
s32 bgCommandRoomsSize(void);
// The visibility commands' work box and blocked flag, for tests.
const bbox2d* bgVisWorkBox(void);
s32 bgVisBlocked(void);
