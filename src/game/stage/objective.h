#pragma once
// Mission objectives: the table of up to ten objectives and the criteria lists that placement
// fills, statuses computed on demand from the criteria records that follow each objective in the
// record list, the HUD messages on a change of status, the end-of-stage completion and the
// briefing texts. Game thread only.
#include "game/stage/setup.h"
#include "types.h"

enum OBJECTIVESTATUS : s32 {
    OBJECTIVESTATUS_INCOMPLETE = 0,
    OBJECTIVESTATUS_COMPLETE = 1,
    OBJECTIVESTATUS_FAILED = 2,
};

enum WATCH_BRIEFING_PAGE : s32 {
    BRIEFING_TITLE = 0,
    BRIEFING_OVERVIEW = 1,
    BRIEFING_BRANNATH = 2,
    BRIEFING_PIMLOW = 3,
    BRIEFING_DORRIMAY = 4,
};

struct objective_entry {
    u8 header[4];
    s32 menu; // objective number
    u32 text;
    s8 difficulty; // the lowest difficulty on which it applies
    u8 _md_b2;
    u8 unkD; // bit 0: completed at the end of the stage unless failed
    u8 _md_b0;
};
static_assert(sizeof(objective_entry) == 16);

constexpr s32 kMaxObjectives = 10;
extern objective_entry* objective_ptrs[kMaxObjectives];
extern s32 objective_count; // the highest objective number present, -1 when none
extern OBJECTIVESTATUS objectiveStatuses[kMaxObjectives];
extern s32 objective_status_display_disabled;
// Set by the main loop while it decides the mission result: with QF_SAVELOG the status walk
// and the all-complete answer print their trace lines.
extern s32 g_savelogObjOnce;

struct TagObjectRecord;
struct ObjectRecord;

// Criteria and briefing records, each linked through its slot at byte 16.
struct criteria_picture {
    u8 header[4];
    s32 tag_id;
    s32 flag; // set once photographed
    u32 pad_;
    criteria_picture* next;
};
struct criteria_roomentered {
    u8 header[4];
    s32 pad; // the room is the pad's tile's room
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

// Stage load: empty table and lists, messages on. A game stage also forgets the last statuses
// and count; the title stage keeps them for the front end.
void something_with_stage_objectives(void);
// Placement: entry `menu` of the table takes the record (numbers outside 0-9 are ignored).
void add_ptr_to_objective(objective_entry* entry);
// Placement pushes each record on its list.
void set_parent_cur_tag_entry(TagObjectRecord* tag);
void setup_briefing_text_entry_parent(watchMenuObjectiveText* text);
void set_parent_cur_obj_enter_room(criteria_roomentered* criterion);
void set_parent_cur_obj_deposited_in_room(criteria_deposit* criterion);
void set_parent_cur_obj_photograph(criteria_picture* criterion);

// The first tag whose ID is the low 16 bits of `tagid`, or null.
TagObjectRecord* sub_GAME_7F057080(s32 tagid);
// That tag's object when it exists and carries the tagged bit, else null.
ObjectRecord* objFindByTagId(s32 tagid);

// objective_count + 1.
s32 objectiveGetCount(void);
// The text of objective i, or null (no record, or i outside 0-9).
char* get_text_for_objective(s32 i);
// The lowest difficulty of objective i; 0 without a record.
s32 get_difficulty_for_objective(s32 i);
// Computed from the criteria; a number outside 0-9 answers complete, one without a record its
// stored status.
OBJECTIVESTATUS get_status_of_objective(s32 i);
// True when every objective that applies to the selected difficulty is complete.
bool objectiveIsAllComplete(void);
void objectivestatusDisableStatusDisplay(void);
// Each frame in solo play and at the end of a mission: a bottom HUD message for each objective
// of the selected difficulty whose status changed since the last call.
void display_objective_status_text_on_status_change(void);
// The player's room changed: enter-room criteria in that room are met.
void objectivestatusCheckRoomEntered(s32 room);
// An item landed in a room: the deposit criteria for it there are met.
void objectivestatusCheckDeposit(s32 weaponnum, s32 room);
// The camera item was used: photograph criteria whose object is fully in view are met.
void objectiveTakePictureHandler(void);
// The text of a watch briefing page: the page's record, else the default text of the page.
char* get_ptr_text_for_watch_breifing_page(s32 page);
// Teardown: objectives marked so count as complete unless they failed.
void cleanupObjectives(void);
