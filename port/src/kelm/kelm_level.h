#pragma once
// Stand-in for the remastered edition's HD level: no HD level is built, so no room is served,
// no fog or far plane is changed, the door gaps stay as they are and the sky is the game's own.
#include "PR/gbi_types.h"
#include "types.h"

#include "kelm/kelm.h" // kelmArenaAlloc
void kelmLevelDoorsReady(void);
void kelmLevelFogRoom(s32 room, const u32* primary, s32 primaryLen, const u32* secondary, s32 secondaryLen);
void kelmLevelLoad(const char* bgFileName);
Gfx_le* kelmLevelRoomCull(Gfx_le* gdl, s32 room);
void* kelmLevelRoomData(s32 room, s32 kind, s32* len);
s32 kelmLevelRoomNeed(s32 room);
s32 kelmLevelRoomSkip(s32 room);
void kelmLevelTickCamera(s32 authored, const void* view, const void* projection, f32 scale);
void kelmLevelTickWater(void);
s32 kelmLevelTilePassesShots(u64 tileWord);
Gfx_le* portKelmFogApply(Gfx_le* gdl);
s32 portKelmFogObj(f32 depth, f32* fraction, f32 rgb[3]);
s32 portKelmRoomCentreCon(s32 room, f32 out[3]);
s32 portKelmRoomsActive(void);
Gfx_le* portKelmRoomsFogLine(Gfx_le* gdl, s32 min, s32 max);
void portKelmRoomsTickFar(void);
f32 portKelmRoomVtxScale(s32 room);
// Draws the HD sky when there is one, else the game's sky.
Gfx_le* portSkyRenderHook(Gfx_le* gdl);
