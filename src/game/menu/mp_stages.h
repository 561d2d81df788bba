#pragma once
// The multiplayer stage rows: the game's 12 and the two left-out stages the options layer
// may add.
#include "types.h"

struct mp_stage_setup {
    u16 folder_text_preset;        // name on the options screen
    u16 select_screen_text_preset; // name on the stage-select screen
    s32 photo;
    s32 stage_id;     // LEVELID, -1 random
    s32 unlock_after; // mission part that opens it, -1 always open
    s32 min_player;   // 0: row unusable
    s32 max_player;
};

extern const mp_stage_setup multi_stage_setups[12];
constexpr s32 port_cut_stage_count = 2;
extern const mp_stage_setup port_cut_stage_setups[port_cut_stage_count];
