#pragma once
// The eight sound channels of the AI lists: a sound started on a channel is followed each
// frame, its volume fading toward a target or following a pad's or an object's distance from
// the player. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ALSoundState;
struct ObjectRecord;

struct sfxRecord {
    ALSoundState* state; // the playing sound, or null
    s32 Volume2;         // the volume last sent
    s32 sfxID;           // fade ticks left; -1 when no fade runs
    s32 Volume;          // the target volume, 0 to 0x7FFF
    coord3d* pos;        // a position the volume follows, or null
    ObjectRecord* Obj;   // an object whose position the volume follows, or null
};
constexpr s32 kObjectSoundSlots = 8;
extern sfxRecord sfx_related[kObjectSoundSlots];

// Starts `sound` on channel `slot`; when the slot is out of range or its sound still plays,
// the sound plays untracked. Returns the sound's handle.
ALSoundState* audioPlayFromProp(s32 slot, s32 sound);
// One frame's volume step of a channel.
void audioPlayFromProp2(s32 slot);
// The step for all eight channels, once per frame.
void loop_set_sound_effect_all_slots(void);
// Stops a channel's sound (slots above 7 ignored).
void audioStopFromProp(s32 slot);
