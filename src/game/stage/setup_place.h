#pragma once
// Placing the setup file's records: which records are made on this difficulty and player
// count, where an object stands, how it fits a bound pad's box, and the pass that links
// records attached to others. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ObjectRecord;
struct BoundPadRecord;
struct PropRecord;
struct WeaponObjRecord;
struct HatRecord;
struct DoorRecord;
struct CCTVRecord;
struct AutogunRecord;
struct MonitorObjRecord;
struct MultiMonitorObjRecord;
struct MultiAmmoCrateRecord;
struct BodyArmourRecord;
struct TintedGlassRecord;
struct VehichleRecord;
struct AircraftRecord;
struct TankRecord;
struct TagObjectRecord;
struct textoverride;
#include "game/stage/setup.h"

// True when a record with these flags2 is left out: bit (4 + difficulty), and with two or more
// players bit (20 + players).
bool setupRecordExcluded(u32 flags2, s32 difficulty, s32 players);
// Armour is made in spite of a difficulty bit in the JP build, not in the PAL one.
bool setupArmourCreated(u32 flags2, s32 difficulty, s32 players, bool pal);

// The centre of a bound pad's box in world space.
void sub_GAME_7F001BD4(BoundPadRecord* pad, coord3d* out);

// The per-axis ratios that fit a model box (extents ext, times its scale) into a pad box
// (extents pad), by the placement flags 0x10-0x80 (bit 1 swaps y and z). out gets the ratios
// relative to the common factor *common; a ratio of 1e-6 or less makes all three 1.
void setupFitToBox(u32 flags, const f32 pad[3], const f32 model[3], f32 modelScale, f32 out[3], f32* common);

// Generic placement of one object record at its pad.
void domakedefaultobj(ObjectRecord* record, s32 index);

// Records that tie others together: each 8-byte slot holds, until the second pass resolves
// it, the index difference to its target in its low 32 bits.
struct SwitchRecord {
    PropDefHeaderRecord header;
    u32 pad_;
    PropRecord* obj;  // the switch object's prop
    PropRecord* door; // the door's prop
    SwitchRecord* next;
};
struct LockDoorRecord {
    PropDefHeaderRecord header;
    u32 pad_;
    ObjectRecord* door;
    ObjectRecord* lock;
    LockDoorRecord* next;
};
struct SafeItemRecord {
    PropDefHeaderRecord header;
    u32 pad_;
    ObjectRecord* item;
    ObjectRecord* safe;
    ObjectRecord* door;
    SafeItemRecord* next;
};
static_assert(sizeof(SwitchRecord) == 32 && sizeof(LockDoorRecord) == 32 && sizeof(SafeItemRecord) == 40);

// The linked records of the stage, newest first.
extern SwitchRecord* g_LevelLoadPropSwitch;
extern LockDoorRecord* g_LevelLoadPropLockDoor;
extern SafeItemRecord* g_LevelLoadPropSafeItem;
void initSetLevelLoadPropSwitch(SwitchRecord* record);
void initSetLevelLoadPropLockDoor(LockDoorRecord* record);
void initSetLevelLoadPropSafeItem(SafeItemRecord* record);

// The multiplayer weapon set's row of the last weapon placed at home (-1: none); an ammunition
// crate that follows takes its amount from that row.
extern s32 lastmpweaponnum;

// The type routines of the first pass. In a multiplayer game weapons 240-247 take the item,
// model and scale of their row of the selected weapon set, and are not made when the row's
// weapon cannot be picked up.
void weaponAssignToHome(WeaponObjRecord* weapon, s32 index);
void setupHat(HatRecord* hat, s32 index);
void setupKey(ObjectRecord* record, s32 index);
// Doors stand on bound pads numbered by `pad` alone; without a tile no door is made.
void setupDoor(DoorRecord* door, s32 index);
// The rooms 50 units to either side of a door pad's box centre (room2 -1 when the same room)
// and the two points looked at.
void sub_GAME_7F00324C(BoundPadRecord* pad, s32* room1, s32* room2, coord3d* out1, coord3d* out2);
// A camera aims its head at its look pad (QF_D307 traces it); its stored angles become radians
// once.
void setupCctv(CCTVRecord* cam, s32 index);
void setupAutogun(AutogunRecord* gun, s32 index);
void setupHangingMonitors(ObjectRecord* record, s32 index);
// A monitor without a pad that is not attached by the second pass hangs on its owner record.
void setupSingleMonitor(MonitorObjRecord* mon, s32 index);
void setupMultiMonitor(MultiMonitorObjRecord* mon, s32 index);
// Loads the models of the slots that hold ammunition. In a multiplayer game the crate holds the
// ammunition of the weapon set's row of the weapon before it, and is not made without one or
// when that row carries none.
void setupAmmoCrate(MultiAmmoCrateRecord* crate, s32 index);
void setupArmour(BodyArmourRecord* armour, s32 index);
void setupTintedGlass(TintedGlassRecord* glass, s32 index);
void setupVehicle(VehichleRecord* vehicle, s32 index);
void setupAircraft(AircraftRecord* aircraft, s32 index);
void setupTank(TankRecord* tank, s32 index);
// Tags, text overrides, objectives, criteria and briefing texts join their lists.
void setupTag(TagObjectRecord* tag, s32 index);
void setupRename(textoverride* rename, s32 index);
void setupObjectiveRecord(PropDefHeaderRecord* record);

// A camera position record's stored integers become floats in place: x, y, z / 100, the two
// angles / 65536.
void setupCameraPosition(PropDefHeaderRecord* record);

// The first pass over the record list: makes the objects (placeObjs) and the things
// characters carry (placeChrs) that this difficulty and player count keep.
void setupPlaceRecords(bool placeChrs, bool placeObjs);
// The second pass: objects attached to another object's record move onto its prop; dual
// weapons, switches, locked doors and safe items are tied to their records (targets missing,
// of the wrong type or without props leave a record untied).
void setupLinkRecords(void);
