#pragma once
// Room streaming: a room's vertices and display lists stay compressed in the background file
// until the room is needed; a load inflates them into one stage-heap block, byte-swaps the
// vertices, widens the lists to the renderer's 16-byte commands, expands their texture
// commands, patches their render modes and builds per-batch bounds. Rooms not drawn for
// three frames are unloaded. Game thread only.
#include "game/stage/bg_rooms.h"
#include "types.h"

// Loads `room` when it is not loaded. A room that cannot be loaded stays unloaded; QF_D104
// logs why.
void bgLoadRoomModelData(s32 room);
// Frees a room's block and batch bounds; it keeps cur_room_totalsize for the next load.
void delete_room_data(s32 room);
// Ages the loaded rooms once a frame; a room not drawn for three frames is unloaded at the
// fourth (keep-resident rooms never age).
void bgRoomsTickUnload(void);
// Stage teardown: unloads every room and resets the float-to-fixed matrix scale.
void cleanup_rooms(void);
// Widens `size` bytes of 8-byte big-endian console commands in place into 16-byte commands;
// returns the new size (twice the old). The buffer must hold twice `size`.
s32 bgWidenRoomGdl(void* buffer, s32 size);
// Inflates one compressed block; the inflated size.
s32 bgDecompress(u8* src, u8* dst);
// Sets the frame's room load budget from the camera mode (200 for modes 1, 2, 3, 7 and 9 and
// on an HD stage, else 3).
void bgSetRoomLoadBudgetForCameraMode(s32 mode);
// A new stage: the once-per-room log notes start again.
void bgStreamStageStart(void);
