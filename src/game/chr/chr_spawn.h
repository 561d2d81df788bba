#pragma once
// Character creation: the setup file's guard records and the slot initialisation every new
// character (setup guard, AI spawn, the player's body) ends in. Game thread only.
#include <cstddef>

#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct Model;
struct StandTile;
struct AIRecord;
struct ChrRecord;

// A guard record as it lies in the loaded setup file (setup record type 9), little-endian.
struct GuardRecord {
    u16 extrascale; // the common record header
    u8 state;
    u8 type;
    u16 chrnum;
    u16 PadID;
    u16 BodyID; // 0xFFFF: the stage's random body
    u16 AIListID;
    u16 Preset;       // pad preset
    u16 chrpreset1;   // character preset
    u16 health;       // hearing × 1000
    u16 ReactionTime; // vision range
    u16 bitflags;     // GUARD_SPAWN_*
    s16 HeadID;       // negative: a head chosen for the body
    ChrRecord* Data;  // the spawned character; zero in the file
};
static_assert(sizeof(GuardRecord) == 32);
static_assert(offsetof(GuardRecord, chrnum) == 4 && offsetof(GuardRecord, PadID) == 6 &&
              offsetof(GuardRecord, BodyID) == 8 && offsetof(GuardRecord, AIListID) == 10 &&
              offsetof(GuardRecord, Preset) == 12 && offsetof(GuardRecord, chrpreset1) == 14 &&
              offsetof(GuardRecord, health) == 16 && offsetof(GuardRecord, ReactionTime) == 18 &&
              offsetof(GuardRecord, bitflags) == 20 && offsetof(GuardRecord, HeadID) == 22 &&
              offsetof(GuardRecord, Data) == 24);

enum GUARD_SPAWN_FLAGS : u16 {
    GUARD_SPAWN_SUNGLASSES = 0x1,
    GUARD_SPAWN_SUNGLASSES_BY_CHANCE = 0x2,
    GUARD_SPAWN_CLONE = 0x4,
    GUARD_SPAWN_INVINCIBLE = 0x8,
};

constexpr u16 kGuardRandomBody = 0xFFFF;
constexpr f32 kGuardSpawnRadius = 20.0f; // the room a guard needs on its pad

// Spawns the guard of one setup record; on success the record's Data points at the character.
// A record naming a pad, body or head beyond its table is skipped with one log line; a blocked
// pad, no model or no slot skips it silently.
void expand_09_characters(s32 stage, GuardRecord* guard, s32 index);

// Fills the first free slot for a prop just taken from the pool and returns the prop; the
// caller has made sure a slot is free.
PropRecord* init_GUARDdata_with_set_values(PropRecord* prop, Model* model, coord3d* pos, f32 angle,
                                           StandTile* stan, AIRecord* ailist);
