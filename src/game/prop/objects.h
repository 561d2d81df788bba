#pragma once
// Object records: the common record every world object of the setup file begins with, its flag
// words and damage counters, the small records that link objects, and the set-up of one object
// (prop, model instance, collision block, shade and placement). The records are read and
// written in place inside the loaded setup file. Game thread only.
#include <cstddef>
#include <vector>

#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/model/modelfile.h"
#include "game/stage/setup.h"
#include "types.h"

struct PropRecord;
struct Model;
struct ALSoundState;
struct StandTile;

// Stored size in bytes of each setup record type (0 to 48); 0 and types above 47 count one word.
constexpr s32 kPropDefSizes[49] = {
    4,   296, 8,   144, 152, 144, 272, 152, 160, 32,  288, 664, 144, 248, 32, 4,  4,
    144, 12,  32,  200, 152, 24,  16,  4,   8,   8,   8,   8,   8,   24,  4,  24, 24,
    12,  24,  144, 48,  32,  208, 208, 4,   144, 144, 40,  248, 28,  168, 4,
};

// PropDefHeaderRecord.state.
enum PROPSTATE : u8 {
    PROPSTATE_RESPAWN = 0x04, // the object regenerates after being freed
    PROPSTATE_EXT_COLISION_BLOCK = 0x08,
    PROPSTATE_KEEP_WRECKED = 0x10, // keeps runtime_bitflags 0x1000 across a regeneration
    PROPSTATE_NO_OBSTACLE = 0x20,  // the collision polygon is not reported
    PROPSTATE_ACTIVATED = 0x40,
    PROPSTATE_DESTROYED = 0x80,
};

// ObjectRecord.runtime_bitflags.
enum RUNTIMEBITFLAG : u32 {
    RUNTIMEBITFLAG_REMOVE = 0x4, // free the object at its next tick
    RUNTIMEBITFLAG_ISRETICK = 0x8,
    RUNTIMEBITFLAG_TAGGED = 0x10,
    RUNTIMEBITFLAG_THROWING_KNIFE_RELATED = 0x20, // a thrown knife still whooshing
    RUNTIMEBITFLAG_EMBEDDED = 0x40,               // `projectile` holds an Embedment
    RUNTIMEBITFLAG_HASPROJECTILE = 0x80,          // `projectile` holds a Projectile
    RUNTIMEBITFLAG_BEENOPENED = 0x200,
    RUNTIMEBITFLAG_DESTROYED = 0x400, // named by a rename record: it carries its own texts
    RUNTIMEBITFLAG_REGENERATING = 0x800,
    RUNTIMEBITFLAG_WRECKED = 0x1000, // destroyed and hit three more times; shots pass through
    RUNTIMEBITFLAG_ACTIVATED = 0x4000,
    RUNTIMEBITFLAG_ON_OBJECT = 0x8000, // rests on another object
    RUNTIMEBITFLAG_FALLING = 0x10000,
    RUNTIMEBITFLAG_DAMAGER_MASK = 0x60000, // the player (0-3) who last damaged it
    RUNTIMEBITFLAG_ATTACHED = 0x80000,
};

// ObjectRecord.flags. The names are shared with the prop flags (PROPFLAG in chrprop.h: 0x1 may
// fall, 0x2 wall-mounted, 0x4 hangs from the ceiling); an object reads them as told here.
constexpr u32 PROPFLAG_00000008 = 0x8;   // stands at the pad's own height
constexpr u32 PROPFLAG_00000010 = 0x10;  // fit a bound pad's box uniformly
constexpr u32 PROPFLAG_00000020 = 0x20;  // ... in x
constexpr u32 PROPFLAG_00000040 = 0x40;  // ... in y
constexpr u32 PROPFLAG_00000080 = 0x80;  // ... in z
constexpr u32 PROPFLAG_00000100 = 0x100; // has a collision block
constexpr u32 PROPFLAG_00000200 = 0x200; // drawn with the player's combined projection and camera
constexpr u32 PROPFLAG_ILLUMINATED = 0x400;
constexpr u32 PROPFLAG_00001000 = 0x1000; // a failed placement walk still moves runtime_pos
constexpr u32 PROPFLAG_AIUNDROPPABLE = 0x2000;
constexpr u32 PROPFLAG_ASSIGNEDTOCHR = 0x4000;
constexpr u32 PROPFLAG_INSIDEANOTHEROBJ = 0x8000;
constexpr u32 PROPFLAG_FORCEMORTAL = 0x10000;
constexpr u32 PROPFLAG_INVINCIBLE = 0x20000;
constexpr u32 PROPFLAG_00040000 = 0x40000;
constexpr u32 PROPFLAG_00080000 = 0x80000;
constexpr u32 PROPFLAG_UNCOLLECTABLE = 0x100000;
constexpr u32 PROPFLAG_00200000 = 0x200000; // a shot knocks it about (not collectable)
constexpr u32 PROPFLAG_00400000 = 0x400000; // a shot leaves it in place (collectable)
constexpr u32 PROPFLAG_CANNOT_ACTIVATE = 0x2000000;
constexpr u32 PROPFLAG_FIXED_MONITOR = 0x10000000;
constexpr u32 PROPFLAG_DOOR_TWOWAY = 0x08000000;      // swings away from whoever opens it
constexpr u32 PROPFLAG_DOOR_OPENTOFRONT = 0x20000000; // the side it swings to; the hinge end
constexpr u32 PROPFLAG_DOOR_KEEPOPEN = 0x80000000u;   // starts open, no auto-close until moved

// ObjectRecord.flags2, the bits objects read.
constexpr u32 PROPFLAG2_00000001 = 0x1; // placement moves only runtime_pos
constexpr u32 PROPFLAG2_00000002 = 0x2; // a wreck of it is knocked about by shots
constexpr u32 PROPFLAG2_NOFALL = 0x100;
constexpr u32 PROPFLAG2_FALLWITHOUTROTATION = 0x200;
constexpr u32 PROPFLAG2_LINKEDTOSAFE = 0x400; // inside a safe: never knocked about
constexpr u32 PROPFLAG2_INTERACTCHECKLOS = 0x800;
constexpr u32 PROPFLAG2_00001000 = 0x1000;
constexpr u32 PROPFLAG2_00002000 = 0x2000;
constexpr u32 PROPFLAG2_00004000 = 0x4000; // shots do not damage it
constexpr u32 PROPFLAG2_SHOOTTHROUGH = 0x8000;
constexpr u32 PROPFLAG2_00010000 = 0x10000; // drawn translucent only, without the z-buffer
constexpr u32 PROPFLAG2_00100000 = 0x100000;
constexpr u32 PROPFLAG2_04000000 = 0x04000000; // drawn without the room scissor
constexpr u32 PROPFLAG2_THROWTHROUGH = 0x2000000;
constexpr u32 PROPFLAG2_DOOR_AIRLOCK = 0x40000000; // opening shuts the rest of the ring first
constexpr u32 PROPFLAG2_DOOR_ALTCOORDSYSTEM = 0x80000000u;

// The collision block: the object's x/z footprint and its world heights.
struct collision_data {
    s32 edges; // 0 to 8
    coord2d polygon[8];
    f32 top;
    f32 bottom;
    u32 pad_;
};
static_assert(sizeof(collision_data) == 80);

// The head of every object record, as stored in the setup file (pointer slots 8 bytes wide).
// Beware: `maxdamage` is the damage taken and `damage` the strength, the other way round from
// the character record.
struct ObjectRecord {
    PropDefHeaderRecord header;
    s16 obj; // model number
    s16 pad; // pad (10000 and up: bound pad); the guard's number for a held object
    u32 flags;
    u32 flags2;
    PropRecord* prop;
    Model* model;
    Mtxf mtx; // orientation times the model scale; the translation column is unused
    coord3d runtime_pos;
    u32 runtime_bitflags;
    collision_data* ptr_allocated_collisiondata_block;
    void* projectile; // or the embedment, as runtime_bitflags tell
    f32 maxdamage;
    f32 damage; // 16.16 in the file, a float once loaded
    rgba_u8 shadecol;
    rgba_u8 nextcol;
};
static_assert(sizeof(ObjectRecord) == 144 && offsetof(ObjectRecord, obj) == 4 &&
              offsetof(ObjectRecord, pad) == 6 && offsetof(ObjectRecord, flags) == 8 &&
              offsetof(ObjectRecord, flags2) == 12 && offsetof(ObjectRecord, prop) == 16 &&
              offsetof(ObjectRecord, model) == 24 && offsetof(ObjectRecord, mtx) == 32 &&
              offsetof(ObjectRecord, runtime_pos) == 96 && offsetof(ObjectRecord, runtime_bitflags) == 108 &&
              offsetof(ObjectRecord, ptr_allocated_collisiondata_block) == 112 &&
              offsetof(ObjectRecord, projectile) == 120 && offsetof(ObjectRecord, maxdamage) == 128 &&
              offsetof(ObjectRecord, damage) == 132 && offsetof(ObjectRecord, shadecol) == 136 &&
              offsetof(ObjectRecord, nextcol) == 140);

// ---- the small records that link or annotate objects (slots: a relative index in the file) ----
struct LinkRecord {
    PropDefHeaderRecord header;
    u32 pad_;
    ObjectRecord* first;
    ObjectRecord* second;
    LinkRecord* next;
};
struct GlobalDoorScaleRecord {
    PropDefHeaderRecord header;
    s32 Scale;
};
struct GuardAttributeRecord {
    PropDefHeaderRecord header;
    s32 chrnum;
    s16 unk08;
    s8 unk0a;
    s8 GrenadeProb;
};
struct MissionObjectiveRecord {
    PropDefHeaderRecord header;
    s32 ObjRefID;
    u32 TextID;
    s32 MinDificulty; // DIFFICULTY
    void* nextentry;
};
struct CutsceneRecord {
    PropDefHeaderRecord header;
    coord3d pos;
    f32 theta;
    f32 verta;
    s32 pad;
};
static_assert(sizeof(LinkRecord) == 32 && offsetof(LinkRecord, second) == 16 &&
              offsetof(LinkRecord, next) == 24);
static_assert(sizeof(GlobalDoorScaleRecord) == 8 && sizeof(GuardAttributeRecord) == 12 &&
              offsetof(GuardAttributeRecord, GrenadeProb) == 11);
static_assert(sizeof(MissionObjectiveRecord) == 24 && offsetof(MissionObjectiveRecord, nextentry) == 16);
static_assert(sizeof(CutsceneRecord) == 28 && offsetof(CutsceneRecord, theta) == 16 &&
              offsetof(CutsceneRecord, pad) == 24);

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
              offsetof(DoorRecord, portalNumber) == 264 && offsetof(DoorRecord, openSoundState) == 0x110 &&
              offsetof(DoorRecord, closeSoundState) == 0x118 && offsetof(DoorRecord, openedTime) == 260 &&
              offsetof(DoorRecord, openPosition) == 196 && offsetof(DoorRecord, unkcc) == 224 &&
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

static_assert(sizeof(WeaponObjRecord) == 160 && offsetof(WeaponObjRecord, dualweapon) == 152);
static_assert(sizeof(HatRecord) == 144);

// ---- set-up ----
// Sets the object up with `prop` and `model`, taking either from its pool when null; null when
// one of them cannot be had, the other (taken here or given) having been handed back.
PropRecord* objInit(ObjectRecord* obj, ModelFileHeader* header, PropRecord* prop, Model* model);
// The next objInit takes `block` (a collision block the record had in an earlier life) as the
// object's block when it needs one, instead of a new one from the stage bank. Every objInit
// withdraws the offer, whether it took the block or not.
void objOfferCollisionBlock(collision_data* block);
PropRecord* objInitWithModelDef(ObjectRecord* obj, ModelFileHeader* header);
// With the model of the record's number in the item model table; null for a number outside it.
PropRecord* objInitWithAutoModel(ObjectRecord* obj);
// The model's bounding-box record: the first box node below the root or its first child.
ModelRoData_BoundingBoxRecord* chrobjGetBboxFromObjFile(ModelFileHeader* header);
void* chrobjGetBboxFromObjectRecord(ObjectRecord* obj);
// Refreshes the collision block, when the object has one, from its box, matrix and position.
void chrobjCollisionRelated(ObjectRecord* obj);
// Places the object at `pos` on `tile` with `matrix` and refreshes its shade.
void objChangeShading(ObjectRecord* obj, coord3d* pos, Mtxf* matrix, StandTile* tile);

// ---- shade ----
void set_color_shading_from_tile(PropRecord* prop, rgba_u8* colour);
// The per-frame shade target: the floor's, halved, unless the object is illuminated.
void sub_GAME_7F0402B4(PropRecord* prop, rgba_u8* colour);
// Eases each byte an eighth of the way towards the target (rounded up).
void update_color_shading(rgba_u8* current, rgba_u8* target);
// With `enable` 1, red, green and blue move towards the tint (scaled to 255 in place) by its
// alpha, and alpha towards 255.
void lerp_rgba_s32_with_rgba_f32(rgba_u8* dest, s32 enable, f32* src);

// ---- placement ----
// Floor, ceiling or on another object; `centre` is the point the body is centred on.
void sub_GAME_7F04088C(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* centre);
// Against a wall, the model's back to it.
void sub_GAME_7F040BA0(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* centre);
// On the floor directly below `pos`.
void sub_GAME_7F0407F4(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile);

// What the loader asked of the two placements, in call order, kept only while noting is on, so
// the loader's tests can see what went where.
struct PlacementNote {
    s32 index; // the record's index in the list
    s32 model;
    bool wall;
    coord3d pos;
    StandTile* tile;
    Mtxf mtx; // already scaled by the model scale
    coord3d floorpoint;
};
// Starts noting (clearing what was noted).
void setupPlacementNotesOpen(void);
// Stops noting and hands over the notes.
std::vector<PlacementNote> setupPlacementNotesClose(void);

// ---- predicates and counters ----
s32 check_if_destroyable_object_type(PropDefHeaderRecord* header);
s32 objIsCollectable(PropDefHeaderRecord* header);
s32 objIsMortal(ObjectRecord* obj);
s32 objIsHealthy(ObjectRecord* obj);
s32 objGetShotsTaken(ObjectRecord* obj);
s32 objGetDestroyedLevel(ObjectRecord* obj);
f32 objGetWidth(ObjectRecord* obj);
