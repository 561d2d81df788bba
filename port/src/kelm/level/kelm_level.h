#pragma once
// The HD level of a stage: built at stage load from the remastered edition's background
// container and the game's own rooms, rebuilt once the doors are placed, and served room by
// room to the game's background code through the hooks below. Every hook declines (0, null or
// its input unchanged) unless the HD level of the stage being played is built. Game thread.
#include "PR/gbi_types.h"
#include "types.h"

#include "kelm/kelm.h" // kelmLevelRouteWanted, kelmArenaAlloc
#include "kelm/kelm_backdrop.h"
#include "kelm/kelm_fog.h"
#include "kelm/kelm_rooms.h"

// Stage load, right after the background and stand files are read: builds the stage's HD level
// (or reuses it when the same stage loads again) and writes the room sizes into the room table.
void kelmLevelLoad(const char* bgFileName);
// After the setup's objects are placed: the geometry pass again with the doors; then the kept
// build inputs are freed.
void kelmLevelDoorsReady(void);
// Per frame while HD rooms are active: rewrites the water list from the game's water scroll.
void kelmLevelTickWater(void);

// Heap bytes a served room needs in its block; 0 for any other room.
s32 kelmLevelRoomNeed(s32 room);
// A served room's vertices (kind 0), primary (1) or secondary (2) list, and its length in
// bytes; a hidden room's primary list is the end-only list. Null (the file's blob) otherwise.
void* kelmLevelRoomData(s32 room, s32 kind, s32* len);
// After a room's lists are loaded on a fogged stage: the fog blender into every render mode of
// a served room's lists (lengths in bytes).
void kelmLevelFogRoom(s32 room, const u32* primary, s32 primaryLen, const u32* secondary, s32 secondaryLen);
// 1 when QF_KLONLYROOMS leaves the room out of the drawing (any stage).
s32 kelmLevelRoomSkip(s32 room);
// Before a served room's primary list: culling off, or back faces culled while the authored
// camera is outside the level. The advanced list end.
Gfx_le* kelmLevelRoomCull(Gfx_le* gdl, s32 room);
// The camera probe: `authored` cameras only; `view` and `projection` are Mtxf (16 floats),
// `scale` the world units per background unit (the camera position is divided by it).
void kelmLevelTickCamera(s32 authored, const void* view, const void* projection, f32 scale);
// 1 when a shot passes a triangle whose picture command (G_SETTIMG) carries `w1`: the proxy of
// a picture with transparency.
s32 kelmLevelTilePassesShots(u64 w1);
// The file box's centre of a room (1 while the level shell holds it), for portal ordering.
s32 portKelmRoomCentreCon(s32 room, f32 out[3]);
// A served room's vertex scale (vertices are written multiplied by it); else 1.
f32 portKelmRoomVtxScale(s32 room);
