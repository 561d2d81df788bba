#pragma once
// The per-frame passes over the active props: the logic pass of the stage's logic tick, and the
// per-player pass, the on-screen rebuild, the pickup pass and the room drawing of each player's
// render pass. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;

// Ticks one prop for a walk and returns a TICKOP.
using PropWalkTick = s32 (*)(PropRecord* prop);

// Walks the active list from the tail through `prev`. RETICK moves the prop to the head and
// ticks it again (at once when it was the head already); CHANGEDLIST goes on from the
// neighbour saved before the tick; any other op is applied. A prop is re-ticked at most once a
// walk: a second RETICK of it counts as NONE, so a tick that keeps asking cannot hang the walk.
void propsWalkActive(PropWalkTick tick);

// The logic pass: background runners, beams, explosion and smoke ticks, regeneration.
void chrpropTick(void);
// The per-player pass; for the first player of the frame's shuffled order also the alarm
// update, the AI sound fades and the compaction of the room lists.
void propsTick(void);
// Rebuilds the current player's on-screen list, sorted farthest (largest zDepth) first.
void chraiUpdateOnscreenPropCount(void);
// The pickup pass; nothing while the player drives a tank or is invincible.
void propsTickPlayer(void);
// Draws the on-screen props whose first drawn room is `roomid` for pass 0 (opaque), 2 (after
// the background) or any other (translucent), then restores the view's scissor.
Gfx_le* chrpropsRenderPass(Gfx_le* gdl, s32 roomid, s32 renderpass);
// Around a frame's room passes: the on-screen props' drawing rooms and pass flags are worked
// once at the start and read by every pass until the end (drawing changes neither the props'
// rooms, the rooms drawn nor those flags). Without them each pass works them itself.
void chrpropsBeginRenderPasses(void);
void chrpropsEndRenderPasses(void);

// 1 when no player's prop lies within 400 units of the prop (also with no players), else 0.
s32 chrpropIsFarFromPlayers(PropRecord* prop);
// The prop's rooms as an s32 list ended by -1 (at most 7 rooms).
void chraiGetPropRoomIds(PropRecord* prop, s32* roomids);

// The depth key of a point for the current view: half the depth up to 100, then the distance
// beyond 100 itself.
f32 depthKey(const coord3d& pos);

// One second of ticks: the regeneration threshold.
s32 propRegenThreshold(void);
