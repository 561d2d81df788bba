// Stand-in for the mission objectives.
#include "game/stage/objective.h"

#include "game/stage/standin_trace.h"

objective_entry* objective_ptrs[kMaxObjectives] = {};
s32 objective_count = -1;
OBJECTIVESTATUS objectiveStatuses[kMaxObjectives] = {};

void something_with_stage_objectives(void) {
    standinNote("something_with_stage_objectives");
    for (s32 i = 0; i < kMaxObjectives; i++) {
        objective_ptrs[i] = nullptr;
        objectiveStatuses[i] = OBJECTIVESTATUS_INCOMPLETE;
    }
    objective_count = -1;
}

void display_objective_status_text_on_status_change(void) {}
void objectivestatusDisableStatusDisplay(void) {}

bool objectiveIsAllComplete(void) {
    return false;
}
