#pragma once
// Stand-in for the mission objectives: the table the teardown reads, empty, and the calls
// the main loop makes at the end of a mission.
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

void something_with_stage_objectives(void); // stand-in: no objectives
void display_objective_status_text_on_status_change(void);
void objectivestatusDisableStatusDisplay(void);
bool objectiveIsAllComplete(void);
