// Stand-in for the mission objectives: the table and the lists placement fills.
#include "game/stage/objective.h"

#include "game/stage/setup_records.h"
#include "game/stage/standin_trace.h"

objective_entry* objective_ptrs[kMaxObjectives] = {};
s32 objective_count = -1;
OBJECTIVESTATUS objectiveStatuses[kMaxObjectives] = {};

TagObjectRecord* ptr_last_tag_entry_type16 = nullptr;
watchMenuObjectiveText* ptr_last_briefing_setup_entry_type23 = nullptr;
criteria_roomentered* ptr_last_enter_room_subobject_entry_type20 = nullptr;
criteria_deposit* ptr_last_deposit_in_room_subobject_entry_type21 = nullptr;
criteria_picture* ptr_last_photo_obj_in_room_subobject_entry_type1E = nullptr;

void something_with_stage_objectives(void) {
    standinNote("something_with_stage_objectives");
    for (s32 i = 0; i < kMaxObjectives; i++) {
        objective_ptrs[i] = nullptr;
        objectiveStatuses[i] = OBJECTIVESTATUS_INCOMPLETE;
    }
    objective_count = -1;
    ptr_last_tag_entry_type16 = nullptr;
    ptr_last_briefing_setup_entry_type23 = nullptr;
    ptr_last_enter_room_subobject_entry_type20 = nullptr;
    ptr_last_deposit_in_room_subobject_entry_type21 = nullptr;
    ptr_last_photo_obj_in_room_subobject_entry_type1E = nullptr;
}

void add_ptr_to_objective(objective_entry* entry) {
    const s32 n = entry->menu;
    if (n < 0 || n >= kMaxObjectives) {
        return;
    }
    objective_ptrs[n] = entry;
    if (n > objective_count) {
        objective_count = n;
    }
}

void set_parent_cur_tag_entry(TagObjectRecord* tag) {
    tag->NextTag = ptr_last_tag_entry_type16;
    ptr_last_tag_entry_type16 = tag;
}
ObjectRecord* objFindByTagId(s32 tag) {
    for (TagObjectRecord* t = ptr_last_tag_entry_type16; t != nullptr; t = t->NextTag) {
        if (t->ID == tag) {
            return t->TaggedObject;
        }
    }
    return nullptr;
}
void setup_briefing_text_entry_parent(watchMenuObjectiveText* text) {
    text->nextentry = ptr_last_briefing_setup_entry_type23;
    ptr_last_briefing_setup_entry_type23 = text;
}
void set_parent_cur_obj_enter_room(criteria_roomentered* criterion) {
    criterion->next = ptr_last_enter_room_subobject_entry_type20;
    ptr_last_enter_room_subobject_entry_type20 = criterion;
}
void set_parent_cur_obj_deposited_in_room(criteria_deposit* criterion) {
    criterion->next = ptr_last_deposit_in_room_subobject_entry_type21;
    ptr_last_deposit_in_room_subobject_entry_type21 = criterion;
}
void set_parent_cur_obj_photograph(criteria_picture* criterion) {
    criterion->next = ptr_last_photo_obj_in_room_subobject_entry_type1E;
    ptr_last_photo_obj_in_room_subobject_entry_type1E = criterion;
}

void display_objective_status_text_on_status_change(void) {}
void objectivestatusDisableStatusDisplay(void) {}

bool objectiveIsAllComplete(void) {
    return false;
}
