#pragma once
// Stand-in for the player-record fields and player calls the PC input layer reads and writes
// (look, aim, crouch, control style, weapons). The player module replaces it with the fields
// of its own record. Records exist only for occupied player slots.
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_change.h"
#include "types.h"

struct PlayerControl {
    s32 cameramode;
    s32 crouchpos;
    s32 tolvdead;
    s32 docentreupdown;
    s32 insightaimmode;
    f32 vv_theta; // heading, degrees
    f32 vv_verta; // pitch, degrees, within ±90
    f32 speedverta;
    s32 outside_watch_menu;
    s32 pause_state;
    f32 crosshair_x_pos, crosshair_y_pos;
    f32 guncrossdamp;
    f32 gun_azimuth_angle, gun_azimuth_turning;
    f32 zoominfovy;
    s32 mpmenuon;
    s32 cur_player_control_type_0, cur_player_control_type_1;
    f32 cur_player_control_type_2;
    s32 neg_vspacing_for_control_type_entry;
    s32 has_set_control_type_data;
    s32 handItem[2];    // item held per hand (0 right, 1 left)
    s32 handRequest[2]; // requested item per hand (-1 none)
    f32 tolvhealth, tolvarmour;
};

// The record of player 0-3, or null when the slot is empty.
PlayerControl* playerControl(s32 playernum);
// The current player's record, or null.
PlayerControl* playerControlCurrent(void);
// The players in play and the current player's number (0 without one), read the way the
// input poll may read them from its own thread.
s32 playerCountForInput(void);
s32 playerNumCurrentForInput(void);

extern s32 g_PlayerIsInTank;
extern s32 g_TolvCanEnterTank;
extern s32 g_EnterTankAudioState;

bool gameScriptedCameraActive(void);
// The current player's control style 0-7.
s32 cur_player_get_control_type(void);
void cur_player_set_control_type(s32 style);
