#pragma once
// Front-end state and calls other modules make. Stand-in for the front end's save, briefing
// and demo entry points until the front-end module lands.
#include <atomic>

#include "types.h"

extern s32 num_chars_selectable_mp;
extern s32 g_GlobalTimer;
extern s32 selected_num_players; // in multiplayer mode
extern s32 gamemode;             // GAMEMODE_MULTI 1
// MENU_RUN_STAGE 11 while a stage runs; atomic because the input poll reads it.
extern std::atomic<s32> current_menu;

constexpr s32 GAMEMODE_MULTI = 1;
constexpr s32 MENU_RUN_STAGE = 11;

void fileSetCurrentFolder(s32 n);
// Values outside 0 to 3 become 0.
void set_selected_difficulty(s32 d);
s32 get_selected_difficulty(void);
void set_solo_and_ptr_briefing(s32 stage);
// The selected player count in multiplayer mode, else 1.
s32 get_selected_num_players(void);

// Demos: start recording or apply a demo's header at stage load; playback state.
void test_if_recording_demos_this_stage_load(s32 stage, s32 difficulty);
s32 get_is_ramrom_flag(void);
void iterate_ramrom_entries_handle_camera_out(void);
void stop_demo_playback(void);
void fileResetRamRomSave(void);
void clear_ramrom_block_buffer_heading_ptrs(void);

// A completed solo mission: records the time and unlocks the reward.
void end_of_mission_briefing(void);
// Text system start-up hook.
void textInit(void);
