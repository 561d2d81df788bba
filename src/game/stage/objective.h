#pragma once
// Stand-in for the mission objectives: the table and the criteria lists that placement fills,
// and the calls the main loop makes at the end of a mission. No status is computed yet.
#include "types.h"

enum OBJECTIVESTATUS : s32 {
    OBJECTIVESTATUS_INCOMPLETE = 0,
    OBJECTIVESTATUS_COMPLETE = 1,
    OBJECTIVESTATUS_FAILED = 2,
};

struct objective_entry {
    u8 header[4];
    s32 menu; // objective number
    u32 text;
    s8 difficulty;
    u8 _md_b2;
    u8 unkD; // bit 0: completed at the end of the stage unless failed
    u8 _md_b0;
};
static_assert(sizeof(objective_entry) == 16);

constexpr s32 kMaxObjectives = 10;
extern objective_entry* objective_ptrs[kMaxObjectives];
extern s32 objective_count;
extern OBJECTIVESTATUS objectiveStatuses[kMaxObjectives];

struct TagObjectRecord;
struct ObjectRecord;

// Criteria and briefing records, each linked through its slot at byte 16.
struct criteria_picture {
    u8 header[4];
    s32 tag_id;
    s32 flag;
    u32 pad_;
    criteria_picture* next;
};
struct criteria_roomentered {
    u8 header[4];
    s32 pad;
    s32 status;
    u32 pad_;
    criteria_roomentered* next;
};
struct criteria_deposit {
    u8 header[4];
    s32 weaponnum;
    s32 padid;
    s32 flag;
    criteria_deposit* next;
};
struct watchMenuObjectiveText {
    u8 header[4];
    s32 menu; // briefing page
    u32 text;
    s32 MinDificulty;
    watchMenuObjectiveText* nextentry;
};
static_assert(sizeof(criteria_picture) == 24 && sizeof(criteria_roomentered) == 24 &&
              sizeof(criteria_deposit) == 24 && sizeof(watchMenuObjectiveText) == 24);

// The lists, newest first.
extern TagObjectRecord* ptr_last_tag_entry_type16;
extern watchMenuObjectiveText* ptr_last_briefing_setup_entry_type23;
extern criteria_roomentered* ptr_last_enter_room_subobject_entry_type20;
extern criteria_deposit* ptr_last_deposit_in_room_subobject_entry_type21;
extern criteria_picture* ptr_last_photo_obj_in_room_subobject_entry_type1E;

// Stage load: no objectives, empty lists (the statuses and count of a game stage reset).
void something_with_stage_objectives(void);
// Placement: entry `menu` of the table takes the record (numbers outside 0-9 are ignored).
void add_ptr_to_objective(objective_entry* entry);
void set_parent_cur_tag_entry(TagObjectRecord* tag);
// The object that carries the tag number, or null (newest tag first).
ObjectRecord* objFindByTagId(s32 tag);
void setup_briefing_text_entry_parent(watchMenuObjectiveText* text);
void set_parent_cur_obj_enter_room(criteria_roomentered* criterion);
void set_parent_cur_obj_deposited_in_room(criteria_deposit* criterion);
void set_parent_cur_obj_photograph(criteria_picture* criterion);
void display_objective_status_text_on_status_change(void);
void objectivestatusDisableStatusDisplay(void);
bool objectiveIsAllComplete(void);
