#pragma once
// AI commands that test the running character, other characters, the current player, objects
// and the stage: each jumps to its label when its condition holds. The ones not built yet are
// stepped over by the run loop as commands without effect. Game thread only.
#include "game/chr/aicmd_flow.h"
#include "types.h"

// As aicmdFlowRun, for the tests.
bool aicmdTestsRun(const AiRunner& runner, const u8* cmd, s32* label);

// The direction from self to the current player less self's facing; from the player to self
// less the player's yaw; both in [0, 2 pi).
f32 chrGetAngleToTolv(ChrRecord* chr);
f32 chrGetAngleFromTolv(ChrRecord* chr);
// Distances in world units: 0 when either end is missing.
f32 chrGetDistanceToChr(ChrRecord* chr, ChrRecord* target);
f32 chrGetDistanceToPad(ChrRecord* chr, s32 pad);
f32 chrGetDistanceFromTolvToPad(ChrRecord* self, s32 pad);
// Seen or heard the target in the last 10 seconds.
bool chrSawTargetRecently(ChrRecord* chr);
bool chrHeardTargetRecently(ChrRecord* chr);
// The first other living character in self's room or one sharing a portal with it, within
// `distance` of self on every axis, becomes self's chrpreset1; false when there is none.
bool chrSetChrPresetToChrNearSelf(ChrRecord* self, f32 distance);
// The character `id` (resolved against self) has a prop whose tile's room is the pad's
// (9000: self's pad preset).
bool chrIfInPadRoom(ChrRecord* self, s32 id, s32 pad);
