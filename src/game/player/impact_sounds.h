#pragma once
// The sounds of bullets meeting characters, props and walls, played through a pool of four
// handles, with the surface's own sound from the texture hit. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ALSoundState;
struct PropRecord;

constexpr s32 kImpactSfxStates = 4;
extern ALSoundState* g_ImpactSfxStates[kImpactSfxStates]; // null: free

extern s16 ricochet_sounds_small[20];
extern s16 ricochet_sounds_large[36];
extern s16 punch_sounds[3];
extern s16 bullet_flesh_sounds[2];
extern s16 laser_ricochet_sounds[2];
extern s16 ear_whistle_sounds[5];

constexpr s16 kSfxKnifeHit = 74;
constexpr s16 kSfxLaserOnProp = 91;
constexpr s16 kSfxImpactAtPoint = 70;

// Tests: called with each sound played and the pool handle it went to.
extern void (*g_ImpactSoundObserver)(s32 sound, s32 handle);

// The first free handle of the pool, or null.
ALSoundState** gunGetFreeSfxState(void);
// Plays `sound` on `slot` (a pool handle) with the volume of its distance from `pos` (none:
// full volume); returns the playing sound or null.
ALSoundState* impactPlay(ALSoundState** slot, s32 sound, coord3d* pos);
// The surface sound of `texture` (its table entry's `hitSound` type) in the next free handle;
// nothing for an index outside the table or a type without sounds.
void impactPlaySurfaceSound(s32 texture, coord3d* pos);

// A hit by `item` on a prop (a character, a player or an object) on `texture` (-1 none).
void recall_joy2_hits_edit_detail_edit_flag(s32 item, PropRecord* prop, s32 texture);
// A hit by `item` on the background at `point` on `texture`.
void recall_joy2_hits_edit_flag(s32 item, coord3d* point, s32 texture);
// Sound 70 at a point.
void sub_GAME_7F064720(coord3d* point);
// A whistle past the ear (never for the lasers).
void sub_GAME_7F064934(s32 item);
