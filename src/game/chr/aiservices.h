#pragma once
// What the AI commands ask of a character: distances and angles, script and stage flags, the
// recent-sighting signals and the timer, the starters that refuse a character not free to act,
// the waypoint searches and the nearby-character search that set presets, the on-screen and
// pad-room tests, the grenade try, the item drop and spawning at a free, unseen spot. Pad ids
// are those of ailist.h (9000 the pad preset, bound pads from 10000); character ids are resolved
// against the running character. A missing character answers no (0, null, distance 0). Game
// thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct PropRecord;
struct StandTile;
struct AIRecord;
struct waypoint;

// ---- distances (world units) and angles (radians in [0, 2 pi)) ----
// From the character to the pad; 0 when the pad lies beyond its table or there is no prop.
f32 chrGetDistanceToPad(ChrRecord* chr, s32 pad);
// From the current player's prop to the pad (9000: the character's pad preset).
f32 chrGetDistanceFromTolvToPad(ChrRecord* chr, s32 pad);
// To the character found by `id`; 0 when it is missing or has no model or prop.
f32 chrGetDistanceToChr(ChrRecord* chr, s32 id);
// The direction from the character to the current player less its facing; from the player to
// the character less the player's yaw; toward a position less the character's facing.
f32 chrGetAngleToTolv(ChrRecord* chr);
f32 chrGetAngleFromTolv(ChrRecord* chr);
f32 get_distance_actor_to_position(ChrRecord* chr, coord3d* pos);

// ---- script flags, stage flags and signals ----
void chrSetFlags2(ChrRecord* chr, u8 bits);
void chrUnsetFlags2(ChrRecord* chr, u8 bits);
s32 chrHasFlags2(ChrRecord* chr, u8 bits); // 1 when any bit is set
// On the character found by `id`: the target, or null when there is none.
ChrRecord* chrSetFlags2ById(ChrRecord* self, s32 id, u8 bits);
ChrRecord* chrUnsetFlags2ById(ChrRecord* self, s32 id, u8 bits);
s32 chrHasFlags2ById(ChrRecord* self, s32 id, u8 bits);
// The stage flags word; the character may be null (the objectives ask so).
void chrSetStageFlags(ChrRecord* chr, u32 bits);
void chrUnsetStageFlags(ChrRecord* chr, u32 bits);
s32 chrHasStageFlag(ChrRecord* chr, u32 bits);
// Saw or heard the target in the last 10 seconds of ticks.
s32 chrSawTargetRecently(ChrRecord* chr);
s32 chrHeardTargetRecently(ChrRecord* chr);
s32 chrIsHearingTolv(ChrRecord* chr); // heard the player this tick
s32 chrIfNearMiss(ChrRecord* chr);
s32 chrSawInjury(ChrRecord* chr);
s32 chrSawDeath(ChrRecord* chr);
u8 chrGetNumArghs(ChrRecord* chr);
u8 chrGetNumCloseArghs(ChrRecord* chr);
s32 chrCanHearAlarm(ChrRecord* chr);
// The timer restarts at 0 and runs; it reads in seconds of the region's ticks.
void chrRestartTimer(ChrRecord* chr);
f32 chrGetTimer(ChrRecord* chr);

// ---- starters: each returns 1 when it acted, 0 when the character is not free to act ----
// Back to standing (a kneeling character stands up), then checking for a wall in front.
s32 chraiStopAnimation(ChrRecord* chr);
s32 chrTrySurprisedOneHand(ChrRecord* chr);
s32 chrTrySurprisedSurrender(ChrRecord* chr);
s32 chrTrySurprisedLookAround(ChrRecord* chr);
s32 check_if_able_to_then_kneel(ChrRecord* chr);
// 1 without effect when already surrendering.
s32 chrTrySurrender(ChrRecord* chr);
// Straight to the dead state (nothing when already dead); always 1.
s32 chrFadeOut(ChrRecord* chr);
// Plots a course to the player or to the character found by `id` at that speed; refused too
// while 10 or more guards chase the player. The result is the course plotter's.
s32 chrGoToTolv(ChrRecord* chr, s32 speed);
s32 chrGoToChr(ChrRecord* chr, s32 id, s32 speed);
// Raises the alarm at the object standing on the pad, when there is one and it is healthy.
s32 chrTryStartAlarm(ChrRecord* chr, s32 pad);
// The run-from-player and find-cover tries: never succeed.
s32 removed_animation_routine_27(ChrRecord* chr);
s32 removed_animation_routine_2B(ChrRecord* chr);

// ---- presets and searches ----
// The id resolved against `self` becomes self's, or the target's, chrpreset1.
void chrSetChrPreset(ChrRecord* self, s32 id);
void chrSetChrPreset2(ChrRecord* self, s32 target, s32 id);
// padpreset1 = pad (9000 keeps it); on a target, 9000 names self's preset.
void chrSetPadPreset(ChrRecord* self, s32 pad);
void chrSetPadPresetByChrnum(ChrRecord* self, s32 target, s32 pad);
// The first other living character in self's room or one sharing a portal with it, within
// `distance` of self on every axis, becomes self's chrpreset1; 0 when there is none.
s32 chrSetChrPresetToChrNearSelf(ChrRecord* self, f32 distance);
// Method 16: the middle of a three-waypoint route toward the player; 32: the next waypoint
// toward the player; any other: a direction code (1 turns by pi, 2 by pi/2, 4 by 3pi/2) for a
// waypoint pad ahead of the character, or, in the twin, ahead of the player. A pad found
// becomes padpreset1 and the result is 1.
s32 check_2328_preset_set_with_method(ChrRecord* chr, s32 method);
s32 check_2328_preset_set_with_method_around_tolv(ChrRecord* chr, s32 method);
// The pad of the waypoint nearest to `pos`, or of its first neighbour, whose direction from
// `pos` lies within a quarter turn of `direction` turned by `method`; -1 when none does.
s32 chrlvFindPathNeighborRelated(coord3d* pos, StandTile* stan, f32 direction, s32 method);
// Whether the waypoint's pad lies within a quarter turn either side of `direction` from `pos`.
s32 chrlvWaypointInDirection(waypoint* wp, coord3d* pos, f32 direction);

// ---- screens and rooms ----
// The floor walk toward the player stops at an edge round whose corners the player is reachable.
s32 chrIsTargetNearlyInSight(ChrRecord* chr);
// The current player's aim line crosses the character's bounding sphere.
s32 chrIsTargetedByTolv(ChrRecord* chr);
// 1 when the position cannot be seen by the player this frame.
s32 chrIsPosOffScreen(coord3d* pos, StandTile* stan);
// The pad has a tile whose room is visible for gameplay.
s32 check_if_room_for_preset_loaded(ChrRecord* chr, s32 pad);
// The character `id` has a prop whose tile's room is the pad's (9000: self's pad preset).
s32 chrIfInPadRoom(ChrRecord* self, s32 id, s32 pad);
// The current player stands in the pad's room.
s32 check_if_actor_is_at_preset(ChrRecord* chr, s32 pad);

// ---- items and spawning ----
// Throws a grenade at the player when the grenade chance allows, taking one in a free hand
// when none is held; 1 when thrown.
s32 actor_draws_throws_grenade_at_player_if_possible(ChrRecord* chr);
// Creates an item of the model as weapon `item`, attaches it to the character and drops it at
// once; 0 when none could be made.
s32 chrDropItem(ChrRecord* chr, s32 model, s32 item);
// A free spot at or around *pos (8 candidates 60 units off, from the facing on by eighths of a
// turn), off screen unless allowed on it; *pos's x/z and *stan take it. 0 when there is none.
s32 chrAdjustPosForSpawn(coord3d* pos, StandTile** stan, f32 facing, s32 allowOnScreen);
// Spawn flags: bit 0x10 allows an on-screen spot; the word also goes to the model choice.
constexpr u32 kSpawnOnScreen = 0x10;
// A new character; null with 2 or fewer slots free, no free unseen spot or no model.
PropRecord* chrSpawnAtCoord(s32 body, s32 head, coord3d* pos, StandTile* stan, f32 facing, AIRecord* list,
                            u32 flags);
// On the pad (9000: self's preset), facing its look direction.
PropRecord* chrSpawnAtPad(ChrRecord* self, s32 body, s32 head, s32 pad, AIRecord* list, u32 flags);
// Next to the character `id` with its facing; refused when it is missing or has been on screen.
PropRecord* chrSpawnAtChr(ChrRecord* self, s32 body, s32 head, s32 id, AIRecord* list, u32 flags);
