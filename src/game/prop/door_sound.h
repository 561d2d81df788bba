#pragma once
// The sounds of doors and of a flying knife. Doors: a sound set per door played at the four transitions, with
// two slots for the looping sounds, their volume refresh from the nearest player, and the door trace
// ("audiotrace.log" while QF_AUDIOTRACE is set). Game thread only.
#include "types.h"

struct DoorRecord;
struct ALSoundState;
struct ObjectRecord;

// The sound sets a door may name (its doorOpenSound); 18 and above play nothing.
enum DOOR_OPEN_SOUND : u32 {
    DOOR_OPEN_SOUND_NONE = 0,
    DOOR_OPEN_SOUND_01 = 1,
    DOOR_OPEN_SOUND_02 = 2,
    DOOR_OPEN_SOUND_METAL = 3,
    DOOR_OPEN_SOUND_04 = 4,
    DOOR_OPEN_SOUND_WOOD = 5,
    DOOR_OPEN_SOUND_06 = 6,
    DOOR_OPEN_SOUND_WOOD_2 = 7,
    DOOR_OPEN_SOUND_WOOD_3 = 8,
    DOOR_OPEN_SOUND_09 = 9,
    DOOR_OPEN_SOUND_METAL_2 = 10,
    DOOR_OPEN_SOUND_11 = 11,
    DOOR_OPEN_SOUND_METAL_3 = 12,
    DOOR_OPEN_SOUND_13 = 13,
    DOOR_OPEN_SOUND_HYDROLIC = 14,
    DOOR_OPEN_SOUND_STONE = 15,
    DOOR_OPEN_SOUND_16 = 16,
    DOOR_OPEN_SOUND_METAL_4 = 17,
    DOOR_OPEN_SOUND_18 = 18,
};
inline constexpr u32 kDoorSoundSets = DOOR_OPEN_SOUND_18;

// Start of opening, start of closing, end of opening, end of closing.
void doorPlayOpenSound0(DoorRecord* door);
void doorPlayOpenSound1(DoorRecord* door);
void doorPlayCloseSound0(DoorRecord* door);
void doorPlayCloseSound1(DoorRecord* door);
// Stops the sounds playing in the door's two slots (the sound system empties the slots).
void door7F053B10(DoorRecord* door);
// Gives the door's playing slot sounds the volume of its distance to the nearest player (0
// while the controls are locked).
void sub_GAME_7F053A3C(DoorRecord* door);
// The door trace line: where, the door, its slots and its sound set; `slot` is the slot a new
// loop was given, null when both were busy.
void doorSndProbe(const char* where, DoorRecord* door, ALSoundState** slot);

// Called with every door sound started (tracked: into a slot); tests watch it.
extern void (*g_DoorSoundObserver)(s32 sound, bool tracked);

// The whoosh of a flying throwing knife: a new one at most every 6 ticks (5 at 50 Hz), in
// alternating slots so that two may overlap; stopped once the knife lands or is struck.
void objUpdateThrowKnifeSound(ObjectRecord* obj);
