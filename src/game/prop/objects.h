#pragma once
// Stand-in for the object records: the common object record every world object begins with,
// and the door, weapon and hat records built on it. Nothing here makes or ticks an object.
#include <cstddef>

#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/model/modelfile.h"
#include "game/stage/setup.h"
#include "types.h"

struct PropRecord;
struct Model;
struct ALSoundState;

// PropDefHeaderRecord.state bits the prop pool reads.
enum PROPSTATE : u8 {
    PROPSTATE_RESPAWN = 0x04, // the object regenerates after being freed
    PROPSTATE_DESTROYED = 0x80,
};

// ObjectRecord.runtime_bitflags bits the prop pool and the room lists read.
enum RUNTIMEBITFLAG : u32 {
    RUNTIMEBITFLAG_REMOVE = 0x4,
    RUNTIMEBITFLAG_HASPROJECTILE = 0x80, // `projectile` holds a Projectile
    RUNTIMEBITFLAG_REGENERATING = 0x800,
};

// The head of every object record, as stored in the setup file (pointer slots 8 bytes wide).
struct ObjectRecord {
    PropDefHeaderRecord header;
    s16 obj; // model number
    s16 pad;
    u32 flags;
    u32 flags2;
    PropRecord* prop;
    Model* model;
    Mtxf mtx;
    coord3d runtime_pos;
    u32 runtime_bitflags;
    void* ptr_allocated_collisiondata_block;
    void* projectile; // or the embedment, as runtime_bitflags tell
    f32 maxdamage;
    f32 damage;
    u8 shadecol[4]; // r, g, b, a
    u8 nextcol[4];
};
static_assert(sizeof(ObjectRecord) == 144 && offsetof(ObjectRecord, prop) == 16 &&
              offsetof(ObjectRecord, model) == 24 && offsetof(ObjectRecord, runtime_pos) == 96 &&
              offsetof(ObjectRecord, projectile) == 120 && offsetof(ObjectRecord, nextcol) == 140);

enum DOORTYPE : u16 {
    DOORTYPE_SLIDING = 0,
    DOORTYPE_FLEXI1 = 1,
    DOORTYPE_FLEXI2 = 2,
    DOORTYPE_FLEXI3 = 3,
    DOORTYPE_VERTICAL = 4,
    DOORTYPE_SWINGING = 5,
    DOORTYPE_EYE = 6,
    DOORTYPE_IRIS = 7,
    DOORTYPE_FALLAWAY = 8,
    DOORTYPE_AZTECCHAIR = 9,
};

enum DOORFLAG : u16 {
    DOORFLAG_EXTENDEDY = 0x1,
    DOORFLAG_WINDOWED = 0x2,
    DOORFLAG_CLIP_TO_BBOX = 0x4,
    DOORFLAG_FLIP = 0x8,
};

struct DoorRecord {
    ObjectRecord base;
    s32 linkedDoorOffset;
    f32 maxFrac;
    f32 perimFrac;
    f32 accel;
    f32 decel;
    f32 maxSpeed;
    u16 doorFlags; // DOORFLAG
    u16 doorType;  // DOORTYPE
    u32 keyflags;
    u32 autoCloseFrames;
    u32 doorOpenSound;
    f32 frac, unkac, unkb0;
    f32 openPosition;
    f32 speed;
    s8 openstate;
    s8 unkbd;
    s16 calculatedopacity;
    s32 TintDist;
    s16 CullDist;
    s8 soundType;
    s8 fadeTime60;
    DoorRecord* linkedDoor;
    Vertex* unkcc;
    ModelRoData_BoundingBoxRecord bbox;
    u32 openedTime;
    s32 portalNumber;
    ALSoundState* openSoundState;
    ALSoundState* closeSoundState;
    union {
        s32 lastcalc60i;
        f32 lastcalc60f;
    };
};
static_assert(sizeof(DoorRecord) == 296 && offsetof(DoorRecord, doorFlags) == 168 &&
              offsetof(DoorRecord, doorType) == 170 && offsetof(DoorRecord, openstate) == 204 &&
              offsetof(DoorRecord, linkedDoor) == 216 && offsetof(DoorRecord, bbox) == 232 &&
              offsetof(DoorRecord, portalNumber) == 264 && offsetof(DoorRecord, openSoundState) == 272 &&
              offsetof(DoorRecord, lastcalc60i) == 288);

struct WeaponObjRecord {
    ObjectRecord base;
    u8 weaponnum;
    s8 LinkedWeaponType; // -1: none
    s16 timer;           // -1: none
    WeaponObjRecord* dualweapon;
};

struct HatRecord {
    ObjectRecord base;
};
