// Stand-in for the front end's services that the player and stage code call.
#include "game/menu/frontend_services.h"

#include "game/stage/standin_trace.h"

#include "game/menu/frontend.h"

s32 check_ramrom_flags(void) {
    return 0;
}
s32 get_recording_ramrom_flag(void) {
    return 0;
}

s32 cur_player_get_screen_setting(void) {
    return 0;
}
s32 get_screen_ratio(void) {
    return 0;
}
s32 get_player_control_style(s32 /*player*/) {
    return 0;
}
u16 get_player_mp_char_head(s32 /*player*/) {
    return 0;
}
u16 get_player_mp_char_body(s32 /*player*/) {
    return 0;
}

void deleteCurrentSelectedFolder(void) {}
s32 fileGetTolvForCurrentFolder(void) {
    return 0;
}
s32 fileIsStageUnlockedAtDifficulty(s32 /*folder*/, s32 /*stage*/, s32 /*difficulty*/) {
    return 0;
}
void fileSaveFolderUnlockCheat(s32 /*folder*/, s32 /*option*/) {}
void fileUnlockStageInFolderAtDifficulty(s32 /*folder*/, s32 /*stage*/, s32 /*difficulty*/, s32 /*time*/) {}

s32 disablePlayerActionsWhenPausedOrInMpMenu(void) {
    return 1;
}
void mpCalculateAwards(s32 /*arg*/) {}
void mpwatchSetStopPlayFlag(void) {}
s32 get_points_for_mp_player(s32 /*player*/) {
    return 0;
}
s32 mpwatchShouldDisplayGauges(void) {
    return 0;
}
void increment_num_deaths(void) {}
void increment_num_kills_display_text_in_MP(void) {}
void increment_num_suicides_display_MP(void) {}
void increment_num_times_killed_DranbeC(void) {}
void store_favorite_weapon_current_player(s32 right, s32 left) {
    standinNoteArg("store_favorite_weapon_current_player", right);
    standinNoteArg("store_favorite_weapon_current_player left", left);
}
void unlock_all_mp_chars(void) {
    num_chars_selectable_mp = 64;
}

Gfx_le* display_red_blue_on_radar(Gfx_le* gdl) {
    return gdl;
}
Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* /*at*/, s32 /*transitioning*/) {
    return gdl;
}
void sub_GAME_7F0A69A8(void) {}
void sub_GAME_7F0A6A80(void) {}

s32 fileGetIsCheatUnlocked(save_data* /*record*/, s32 cheat) {
    standinNoteArg("fileGetIsCheatUnlocked", cheat);
    return 0;
}
s32 fileIsCradleCompletedForFolder(s32 folder) {
    standinNoteArg("fileIsCradleCompletedForFolder", folder);
    return 0;
}
s32 fileIsAztecCompletedOnSecretOrTulmarnForFolder(s32 folder) {
    standinNoteArg("fileIsAztecCompletedOnSecretOrTulmarnForFolder", folder);
    return 0;
}
s32 fileIsEgyptCompletedOnTulmarnForFolder(s32 folder) {
    standinNoteArg("fileIsEgyptCompletedOnTulmarnForFolder", folder);
    return 0;
}
