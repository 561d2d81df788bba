#pragma once
// The room transform pool: each drawn room gets a model matrix that scales file units to world
// units and places the room relative to the current player's origin room. A slot is reused
// while its owner (the origin room it was built for) still matches, and released when not used
// for a frame. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

// Slots: 300 (100 in the PAL build); an HD stage may grow the pool.
constexpr s32 kRoomMtxSlotsJpn = 300;
constexpr s32 kRoomMtxSlotsPal = 100;

// Slot states.
constexpr u8 kRoomMtxUsed = 0;
constexpr u8 kRoomMtxUsedLastFrame = 1;
constexpr u8 kRoomMtxFree = 2;

// Stage-load set-up (after the HD level is built): every slot free, every room unbound, every
// player's origin room -1.
void initializeRoomData(void);
// The room's slot for the current player, building its matrix when needed. A full pool takes
// over slot 0 (its room is unbound first).
s32 setupRoomTransformationMatrix(s32 room);
// Appends the matrix load of the room's slot and returns the advanced list.
Gfx_le* applyRoomMatrixToDisplayList(Gfx_le* gdl, s32 room);
// Ages the slots once a frame: a slot not used for a frame is released at the next.
void updateRoomStatusFlags(void);
// Sets the current player's origin room.
void setPlayerRoomField(s32 room);
coord3d* getRoomPositionByIndex(s32 room);
void getRoomPositionScaledByIndex(s32 room, coord3d* out);

// Pool inspection for tests and diagnostics.
s32 roomMtxCapacity(void);
u8 roomMtxStatus(s32 slot);
s32 roomMtxRoom(s32 slot);
s32 roomMtxOwner(s32 slot);
Mtx* roomMtxFixed(s32 slot);
Mtxf* roomMtxFloat(s32 slot); // null without float tables
u8 roomMtxIsFloat(s32 slot);
