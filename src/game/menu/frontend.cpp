// Front-end state; the save, briefing and demo calls are stand-ins that keep the selection.
#include "game/menu/frontend.h"

s32 num_chars_selectable_mp = 8;
s32 g_GlobalTimer = 0;
s32 selected_num_players = 1;
s32 gamemode = 0;
std::atomic<s32> current_menu{-1};

namespace {
s32 s_folder = 0;
s32 s_difficulty = 0;
s32 s_briefingStage = 0;
} // namespace

void fileSetCurrentFolder(s32 n) {
    s_folder = n;
}

void set_selected_difficulty(s32 d) {
    s_difficulty = d >= 0 && d <= 3 ? d : 0;
}

s32 get_selected_difficulty(void) {
    return s_difficulty;
}

void set_solo_and_ptr_briefing(s32 stage) {
    s_briefingStage = stage;
}

s32 get_selected_num_players(void) {
    return gamemode == GAMEMODE_MULTI ? selected_num_players : 1;
}

void test_if_recording_demos_this_stage_load(s32 /*stage*/, s32 /*difficulty*/) {}

s32 get_is_ramrom_flag(void) {
    return 0;
}

void iterate_ramrom_entries_handle_camera_out(void) {}
void stop_demo_playback(void) {}
void fileResetRamRomSave(void) {}
void clear_ramrom_block_buffer_heading_ptrs(void) {}
void end_of_mission_briefing(void) {}
void textInit(void) {}
