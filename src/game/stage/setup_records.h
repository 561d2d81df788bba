#pragma once
// The setup file's typed records that placement completes in place: cameras, autoguns,
// monitors, vehicles, aircraft, tanks, ammo crates, armour, tinted glass, tags and text
// overrides. Offsets are those of the stored file (8-byte pointer slots).
#include <cstddef>

#include "game/math/matrix_types.h"
#include "game/prop/monitor.h"
#include "game/player/tolvinv.h"
#include "game/prop/objects.h"
#include "types.h"

struct AIRecord;
struct ALSoundState;

struct KeyRecord {
    ObjectRecord base;
    u32 keyflags;
    u32 pad_;
};

struct BodyArmourRecord {
    ObjectRecord base;
    f32 initialamount; // 16.16 in the file
    f32 amount;
};

struct multiammocrateslot {
    u16 modelnum; // 0xFFFF: none
    u16 quantity;
};
// Slot i holds the ammunition of type i + 1.
constexpr s32 kAmmoCrateSlots = 13;
struct MultiAmmoCrateRecord {
    ObjectRecord base;
    multiammocrateslot slots[kAmmoCrateSlots];
    u32 pad_;
};

struct TintedGlassRecord {
    ObjectRecord base;
    s32 TintDist; // up to here the pane shows its minimum opacity
    s32 CullDist; // from here it is fully opaque
    s32 calculatedopacity;
    s32 portalnum; // -1: none
    f32 unk90;     // minimum opacity, 0 to 1 (16.16 in the file)
    u32 pad_;
};

struct CCTVRecord {
    ObjectRecord base;
    s32 lookpad; // negative: the head is not aimed
    Mtxf unk84;  // the head's base matrix
    f32 unkC4;   // base yaw
    f32 unkC8;   // sweep yaw
    f32 unkCC;   // sweep ends (1/65536 turns in the file)
    f32 unkD0;
    s32 unkD4;
    f32 unkD8;
    f32 unkDC; // top sweep speed (1/65536 turns in the file)
    s32 timer;
    s32 convert_to_f32; // 1 once the stored angles are radians
    f32 unkE8;          // viewing range (an integer in the file)
    s32 unkEC, unkF0, unkF4, unkF8;
    u32 pad_;
};

struct AutogunRecord {
    ObjectRecord base;
    s32 padID; // the pad it points at, or negative
    f32 rot_related;
    f32 unk88; // arc limits (1/65536 turns in the file)
    f32 unk8C;
    f32 unk90, unk94, unk98, unk9C, unkA0;
    f32 speed;   // 1/65536 turns in the file
    f32 aimdist; // 1/655.36 units in the file
    s32 unkAC;
    f32 unkB0, unkB4;
    s32 unkB8, unkBC, unkC0;
    u32 pad_;
    ALSoundState* unkC4;
    ALSoundState* unkC8;
    u8* beam; // 48 bytes from the stage bank
    s32 is_active;
    f32 unkD4; // damage accumulated towards the next hit
};

struct MonitorObjRecord {
    ObjectRecord base;
    MonitorRecord Monitor;
    s32 OwnerOffset; // records on to the object it hangs on
    s32 OwnerPart;   // that object's switch node, 0-3
    s32 ImageNum;
    u32 pad_;
};

struct MultiMonitorObjRecord {
    ObjectRecord base;
    MonitorRecord Monitors[4];
    u8 ImageNums[4];
    u32 pad_;
};

struct VehichleRecord {
    ObjectRecord base;
    AIRecord* ailist; // the file holds the list's ID in the low word
    u16 aioffset;
    s16 aireturnlist;
    f32 speed, wheelxrot, wheelyrot, speedaim, speedtime60, turnrot60, roty;
    PathRecord* path;
    s32 nextstep;
    u32 pad_;
    ALSoundState* Sound;
};

struct AircraftRecord {
    ObjectRecord base;
    AIRecord* ailist;
    u16 aioffset;
    s16 aireturnlist;
    f32 rotoryrot, rotaryspeed, rotaryspeedaim, rotaryspeedtime, speed, speedaim, speedtime60, yrot;
    s32 nextstep;
    PathRecord* path;
    ALSoundState* Sound;
};

struct TankRecord {
    ObjectRecord base;
    u8 collision[8];
    f32 rect[16];
    s32 is_firing_tank;
    f32 turret_vertical_angle;
    f32 turret_orientation_angle;
    f32 unkD0;
    f32 stan_y;
    s32 unkD8;
    f32 tank_orientation_angle;
    u32 pad_;
};

struct TagObjectRecord {
    PropDefHeaderRecord header;
    u16 ID;
    s16 OffsetToObj; // records on to the tagged object
    TagObjectRecord* NextTag;
    ObjectRecord* TaggedObject;
};

// The stored form of a text override.
using RenameObjectRecord = textoverride;

static_assert(sizeof(KeyRecord) == 152 && sizeof(BodyArmourRecord) == 152);
static_assert(sizeof(MultiAmmoCrateRecord) == 200 && sizeof(TintedGlassRecord) == 168);
static_assert(sizeof(CCTVRecord) == 272 && offsetof(CCTVRecord, unkC4) == 212 &&
              offsetof(CCTVRecord, convert_to_f32) == 244 && offsetof(CCTVRecord, unkE8) == 248);
static_assert(sizeof(AutogunRecord) == 248 && offsetof(AutogunRecord, speed) == 180 &&
              offsetof(AutogunRecord, unkB8) == 200 && offsetof(AutogunRecord, unkC4) == 216 &&
              offsetof(AutogunRecord, beam) == 232 && offsetof(AutogunRecord, is_active) == 240);
static_assert(sizeof(MonitorObjRecord) == 288 && offsetof(MonitorObjRecord, OwnerOffset) == 272 &&
              offsetof(MonitorObjRecord, ImageNum) == 280);
static_assert(sizeof(MultiMonitorObjRecord) == 664 && offsetof(MultiMonitorObjRecord, ImageNums) == 656);
static_assert(sizeof(VehichleRecord) == 208 && offsetof(VehichleRecord, speed) == 156 &&
              offsetof(VehichleRecord, path) == 184 && offsetof(VehichleRecord, nextstep) == 192 &&
              offsetof(VehichleRecord, Sound) == 200);
static_assert(sizeof(AircraftRecord) == 208 && offsetof(AircraftRecord, rotoryrot) == 156 &&
              offsetof(AircraftRecord, nextstep) == 188 && offsetof(AircraftRecord, path) == 192 &&
              offsetof(AircraftRecord, Sound) == 200);
static_assert(sizeof(TankRecord) == 248 && offsetof(TankRecord, is_firing_tank) == 216 &&
              offsetof(TankRecord, turret_orientation_angle) == 224 &&
              offsetof(TankRecord, tank_orientation_angle) == 240);
static_assert(sizeof(TagObjectRecord) == 24 && sizeof(RenameObjectRecord) == 48 &&
              offsetof(RenameObjectRecord, obj) == 40);
