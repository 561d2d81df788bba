#pragma once
// CCTV cameras and autoguns: the stage objects that watch the player by themselves. The object
// tick runs their behaviour in the simulation owner's call, the autogun's fire at the end of it,
// and their head and barrel matrices whenever the object is visible. Game thread only.
#include <cstddef>

#include "game/stage/setup_records.h"
#include "types.h"

union RenderPosView;
struct ModelSkeleton;

// The CCTV camera's skeleton, told apart by its address (the region's tables hold it).
extern ModelSkeleton skeleton_cctv;

// Object flag bits both kinds read.
constexpr u32 SECURITYFLAG_OFF = 0x10000000;      // shot out or switched off: no behaviour
constexpr u32 SECURITYFLAG_BLIND = 0x20000000;    // camera: sees nothing; autogun: has sighted once
constexpr u32 SECURITYFLAG_ALERT = 0x40000000;    // autogun: engages outside its +-70 degrees
constexpr u32 SECURITYFLAG_FULLDIST = 0x08000000; // autogun: range measured in 3D

// The sight time after which a camera raises the alarm, in ticks (the stage's camera factor
// applied).
s32 cctvSightLimit(void);
// One tick of a camera: watch the player and sweep. Nothing while SECURITYFLAG_OFF is set.
void cctvTick(CCTVRecord* cam);
// Only the sweep step between the two ends, with its acceleration and braking.
void cctvSweep(CCTVRecord* cam);
// The head matrix (matrix 1) after matrix 0; cam is the world-to-screen matrix.
void cctvMatrices(CCTVRecord* cam, RenderPosView* mtxs, s32 count, Mtxf* world);

// One tick of an autogun's aim: hold, wander or guard by flags2 bits 31 and 30.
void autogunTick(AutogunRecord* gun);
// The gun's fire at the end of the owner's call: firing steps, sound, shots, tracer, flashes.
void autogunFire(AutogunRecord* gun);
// The yaw, pitch and barrel matrices after matrix 0.
void autogunMatrices(AutogunRecord* gun, RenderPosView* mtxs, s32 count, Mtxf* world);

// Damage added towards the next hit for one shot at the player r units from the muzzle.
f32 autogunShotDamage(f32 r);

// The stored layouts the tick reads in place.
static_assert(sizeof(CCTVRecord) == 272 && offsetof(CCTVRecord, lookpad) == 144 &&
              offsetof(CCTVRecord, unk84) == 148 && offsetof(CCTVRecord, unkC8) == 216 &&
              offsetof(CCTVRecord, unkCC) == 220 && offsetof(CCTVRecord, unkD4) == 228 &&
              offsetof(CCTVRecord, unkDC) == 236 && offsetof(CCTVRecord, timer) == 240 &&
              offsetof(CCTVRecord, unkE8) == 248 && offsetof(CCTVRecord, unkEC) == 252);
static_assert(sizeof(AutogunRecord) == 248 && offsetof(AutogunRecord, padID) == 144 &&
              offsetof(AutogunRecord, unk88) == 152 && offsetof(AutogunRecord, unk90) == 160 &&
              offsetof(AutogunRecord, unk9C) == 172 && offsetof(AutogunRecord, aimdist) == 184 &&
              offsetof(AutogunRecord, unkAC) == 188 && offsetof(AutogunRecord, unkB4) == 196 &&
              offsetof(AutogunRecord, unkC0) == 208 && offsetof(AutogunRecord, unkC8) == 224 &&
              offsetof(AutogunRecord, unkD4) == 244);
