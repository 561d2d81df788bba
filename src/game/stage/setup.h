#pragma once
// The setup file: its header and sections, loading with relocation and pads tied to floor
// tiles, the pool sizes it implies, and the record-list services. Game thread only.
//
// The file is outside input: every slot, list, name and record is checked against the loaded
// size before anything is relocated, and every AI list's yields against the 16-bit offset a run
// resumes from; a file that fails is refused with a D988 line and the stage runs with no setup.
#include "game/math/matrix_types.h"
#include "types.h"

struct StandTile;
struct ObjectRecord;
struct PropRecord;
struct ModelFileHeader;
struct AIListRecord;

enum PROPDEF_TYPE : u8 {
    PROPDEF_NOTHING = 0,
    PROPDEF_DOOR = 1,
    PROPDEF_DOOR_SCALE = 2,
    PROPDEF_PROP = 3,
    PROPDEF_KEY = 4,
    PROPDEF_ALARM = 5,
    PROPDEF_CCTV = 6,
    PROPDEF_MAGAZINE = 7,
    PROPDEF_COLLECTABLE = 8,
    PROPDEF_GUARD = 9,
    PROPDEF_MONITOR = 10,
    PROPDEF_MULTI_MONITOR = 11,
    PROPDEF_RACK = 12,
    PROPDEF_AUTOGUN = 13,
    PROPDEF_LINK = 14,
    PROPDEF_DEBRIS = 15,
    PROPDEF_UNK16 = 16,
    PROPDEF_HAT = 17,
    PROPDEF_GUARD_ATTRIBUTE = 18,
    PROPDEF_SWITCH = 19,
    PROPDEF_AMMO = 20,
    PROPDEF_ARMOUR = 21,
    PROPDEF_TAG = 22,
    PROPDEF_OBJECTIVE_START = 23,
    PROPDEF_OBJECTIVE_END = 24,
    PROPDEF_OBJECTIVE_DESTROY_OBJECT = 25,
    PROPDEF_OBJECTIVE_COMPLETE_CONDITION = 26,
    PROPDEF_OBJECTIVE_FAIL_CONDITION = 27,
    PROPDEF_OBJECTIVE_COLLECT_OBJECT = 28,
    PROPDEF_OBJECTIVE_DEPOSIT_OBJECT = 29,
    PROPDEF_OBJECTIVE_PHOTOGRAPH = 30,
    PROPDEF_OBJECTIVE_NULL = 31,
    PROPDEF_OBJECTIVE_ENTER_ROOM = 32,
    PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM = 33,
    PROPDEF_OBJECTIVE_COPY_ITEM = 34,
    PROPDEF_WATCH_MENU_OBJECTIVE_TEXT = 35,
    PROPDEF_GAS_RELEASING = 36,
    PROPDEF_RENAME = 37,
    PROPDEF_LOCK_DOOR = 38,
    PROPDEF_VEHICHLE = 39,
    PROPDEF_AIRCRAFT = 40,
    PROPDEF_UNK41 = 41,
    PROPDEF_GLASS = 42,
    PROPDEF_SAFE = 43,
    PROPDEF_SAFE_ITEM = 44,
    PROPDEF_TANK = 45,
    PROPDEF_CAMERAPOS = 46,
    PROPDEF_TINTED_GLASS = 47,
    PROPDEF_END = 48,
};

struct PropDefHeaderRecord {
    u16 extrascale;
    u8 state;
    u8 type; // PROPDEF_TYPE
};
static_assert(sizeof(PropDefHeaderRecord) == 4);

struct waypoint {
    s32 padID; // negative ends the table
    s32 pad_;
    s32* neighbours; // waypoint indices ended by -1
    s32 groupNum;
    s32 dist; // search scratch
};
static_assert(sizeof(waypoint) == 24);

struct waygroup {
    s32* neighbours; // group indices ended by -1; null ends the table
    s32* waypoints;  // member waypoint indices ended by -1
    s32 dist;
    s32 pad_;
};
static_assert(sizeof(waygroup) == 24);

struct PathRecord {
    s32* waypoints; // ended by a negative entry; null ends the table
    u8 ID;
    u8 isLoop;
    u16 len; // entries before the first negative one, counted at load
    s32 pad_;
};
static_assert(sizeof(PathRecord) == 16);

struct PadRecord {
    coord3d pos; // world units once loaded
    coord3d up;
    coord3d look;
    s32 pad_;
    char* plink; // the name of its floor tile; null ends the table
    StandTile* stan;
};
static_assert(sizeof(PadRecord) == 56);

struct BoundPadRecord {
    PadRecord pad;
    f32 bbox[6]; // xmin, xmax, ymin, ymax, zmin, zmax
};
static_assert(sizeof(BoundPadRecord) == 80);

struct pname {
    char* name; // null ends the table
};

// The relocated header: ten slots, pointers once loaded.
struct stagesetup {
    waypoint* pathwaypoints;
    waygroup* waypointgroups;
    s32* intro;
    PropDefHeaderRecord* propDefs;
    PathRecord* patrolpaths;
    AIListRecord* ailists;
    PadRecord* pads;
    BoundPadRecord* boundpads;
    pname* padnames;
    pname* boundpadnames;
};

constexpr s32 kBoundPadBase = 10000;

extern stagesetup g_CurrentSetup;
extern u8* g_ptrStageSetupFile;
extern f32 g_DoorScale;

// A record's length in 4-byte words (1 for type 0 and types above 47).
s32 sizepropdef(const PropDefHeaderRecord* record);
// An object record long enough to hold the object fields (the one-word types count as objects
// but hold none).
bool holdsObjectFields(const PropDefHeaderRecord* record);

// Loads the stage's setup, sizes the pools and places the records.
void proplvreset2(s32 stage);

// The file name of a stage's setup for `players` players into out (256 bytes); false when the
// stage has none.
bool setupFileName(s32 stage, s32 players, char* out);
// Checks the file of `size` bytes; null when sound, else the reason it is refused.
const char* setupCheckFile(const u8* file, u32 size);
// Relocates a checked file into g_CurrentSetup, scales its pads by 1/level scale and finds their
// tiles. Returns false (with the D988 line naming `stage` and `name`, and an empty setup) when
// the check refuses it.
bool setupLoadFile(u8* file, u32 size, s32 stage, const char* name);

// What the record list asks of the pools (before their spares), with characters and objects
// placed or not; excluded records count all the same.
struct SetupPoolCounts {
    s32 chrs = 0, models = 0, animModels = 0, links = 0;
};
SetupPoolCounts setupCountPools(bool placeChrs, bool placeObjs);

// The pad's tile: by name when the name's tile holds the pad (1), by a search and a walk (2),
// or none (0, *out null).
s32 init_pathtable_something(PadRecord* pad, const char* name, StandTile** out);
// A pad by number (bound pads from 10,000), or null when outside its table.
PadRecord* setupGetPad(s32 padnum);
BoundPadRecord* setupGetBoundPad(s32 padnum);

// ---- record list ----
ObjectRecord* setupGetPtrToCommandByIndex(s32 index);
ObjectRecord* setupCommandGetObject(s32 unused, s32 index);
s32 tagGetCommandIndex(ObjectRecord* record);
s32 setupGetCommandIndexByProp(PropRecord* prop);
// The number of records of the type in the current list.
s32 load_proptype(u8 type);
ObjectRecord* setupFindObjForReuse(s32 wanttype, ObjectRecord** offscreen, ObjectRecord** any,
                                   s32 musthaveprop, s32 musthavemodel, ModelFileHeader* modeldef);

s32 getposstan(coord3d* pos, StandTile* tile, f32 radius, coord3d* outpos, StandTile** outtile);
