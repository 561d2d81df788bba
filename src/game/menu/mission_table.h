#pragma once
// The solo mission table: mission headers and the mission parts under them, as the mission
// folder lists them. Ended by a row whose folder text is 0.
#include "types.h"

enum mission_setup_type : s32 {
    MISSION_PART = 0,
    MISSION_HEADER = 1,
};

struct mission_folder_setup {
    const char* string_ptr; // "1" to "9" for headers, "i" to "v" for parts
    u16 folder_text_preset; // text id of the row's name
    u16 icon_text_preset;   // short name on the mission grid, 0: the folder text
    s32 stage_id;           // LEVELID, -1 on headers
    s32 unknown;            // group 0-4
    s32 type;               // mission_setup_type
    s32 mission_num;        // mission part 0-19, -1 on headers
    const char* briefing_name_ptr;
};

constexpr s32 kMissionRows = 29; // rows before the end row
extern mission_folder_setup mission_folder_setup_entries[kMissionRows + 1];
