#pragma once
// Whether the stage being played has HD rooms (built at run time or found as a sidecar blob),
// cached per stage; the far clip plane raised to reach the whole HD level, and the fog lines
// that keep the game's fog where it was under the raised plane. Game thread only.
#include "PR/gbi_types.h"
#include "types.h"

// Registers a stage whose HD level was built at run time (a negative diagonal keeps the
// previous one) and makes the next activity query recompute.
void portKelmRoomsSetRuntime(s32 stage, s32 roomcount, f32 meshdiag);
// 1 when HD rooms are active for the stage being played.
s32 portKelmRoomsActive(void);
// The active stage's room count and mesh diagonal (HD units); 0 when not active.
s32 portKelmRoomsCount(void);
f32 portKelmRoomsMeshDiag(void);
// The far plane before it was raised, when active; else 0.
f32 portKelmRoomsFarOwn(void);
// Per frame, before the room visibility pass: raises, keeps or restores the far plane.
void portKelmRoomsTickFar(void);
// After the game's fog commands for fog position (min, max): the two fog-float commands that
// reproduce that fog under the raised far plane; only while raised and active.
Gfx_le* portKelmRoomsFogLine(Gfx_le* gdl, s32 min, s32 max);
// The same for a depth factor, whenever HD rooms are active (raised or not).
Gfx_le* portKelmRoomsFogLineAt(Gfx_le* gdl, s32 min, s32 max, f32 depth);
// QF_KLDBG is set (read once).
s32 portKldbgOn(void);

// The converter's sidecar blob of that name (null when none); tests may put their own finder
// in its place (null restores the sidecar's).
const void* kelmFindBlob(const char* name, u32* size);
void kelmSetBlobFinderForTest(const void* (*finder)(const char* name, u32* size));
// Forgets the registration, the cache, the raised plane and the cached switch.
void portKelmRoomsResetForTest(void);
