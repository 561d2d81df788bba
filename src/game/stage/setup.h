#pragma once
// The setup file's header and record list, as the stage code walks them. Stand-in for the
// setup loader: `proplvreset2` loads no file, so the stage has no records.
#include "types.h"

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

// The relocated header: ten slots, pointers once loaded.
struct stagesetup {
    void* pathwaypoints;
    void* waypointgroups;
    s32* intro;
    PropDefHeaderRecord* propDefs;
    void* patrolpaths;
    void* ailists;
    void* pads;
    void* boundpads;
    void* padnames;
    void* boundpadnames;
};

extern stagesetup g_CurrentSetup;
extern u8* g_ptrStageSetupFile;

// A record's length in 4-byte words (1 for type 0 and types above 47).
s32 sizepropdef(const PropDefHeaderRecord* record);

// Loads the stage's setup and places what it lists. Stand-in: no setup, so the stage has the
// ten spare character slots and no background runners.
void proplvreset2(s32 stage);
