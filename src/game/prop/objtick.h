#pragma once
// The object tick: once per player and frame for every object, door and weapon prop. One call
// (the simulation owner's) moves the object, runs its type's behaviour and its timers; every
// call tests visibility for its own viewer and builds the model's matrices. Game thread only.
#include <cstddef>

#include "game/prop/objects.h"
#include "game/stage/setup_records.h"
#include "types.h"

struct PropRecord;

// Projectile flag bits the tick reads that the projectile record leaves unnamed.
constexpr u32 PROJECTILEFLAG_MINBOUNCE = 0x2;     // the first landing keeps the minimum bounce
constexpr u32 PROJECTILEFLAG_STOPONCONTACT = 0x8; // no landing test after a wall, no sliding
// (the flight step sets and clears the same bit as PROJECTILEFLAG_LOSTTILE)
constexpr u32 PROJECTILEFLAG_RISING = 0x20;       // climbing to a height before powered flight
constexpr u32 PROJECTILEFLAG_PENDINGMOVE = 0x100; // one extra move is still due
constexpr u32 PROJECTILEFLAG_KEEPSPIN = 0x200;    // contacts keep the spin

// Runtime bit: the object landed hard and takes impact damage at its next tick.
constexpr u32 RUNTIMEBITFLAG_IMPACTDAMAGE = 0x100;

// Tinted glass (setup_records.h): a pane whose opacity follows the viewer's distance and that
// may hide a portal.
static_assert(sizeof(TintedGlassRecord) == 168 && offsetof(TintedGlassRecord, TintDist) == 144 &&
              offsetof(TintedGlassRecord, CullDist) == 148 &&
              offsetof(TintedGlassRecord, calculatedopacity) == 152 &&
              offsetof(TintedGlassRecord, portalnum) == 156 && offsetof(TintedGlassRecord, unk90) == 160);

// Ticks a projectile may stay attached before its object goes: 40 seconds.
u32 objProjectileLifetime(void);
// Ticks a rocket flies powered before it falls.
u32 objRocketPoweredTicks(void);

// One tick of the prop for the current player; answers a TICKOP.
s32 objTick(PropRecord* prop);

// Called with every sound the tick starts; tests watch it.
extern void (*g_ObjSoundObserver)(s32 sound);
