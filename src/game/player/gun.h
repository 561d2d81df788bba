#pragma once
// Stand-in for the held items, the hands, ammunition and casings: the hand fields the stage
// code reads and the calls it makes. Nothing is held, fired or reloaded.
#include "types.h"

struct ALSoundState;

enum ITEM_IDS : s32 {
    ITEM_UNARMED = 1,
    ITEM_WATCHLASER = 23,
    ITEM_TOKEN = 88,
};

struct hand {
    s32 weaponnum;           // ITEM_IDS held
    s32 weapon_action_state; // state of the hand's state machine
    s32 trigger_down;
    ALSoundState* audioHandle; // the hand's sound, null when none
};

// The two tank sounds.
extern ALSoundState* g_TankSfxState[2];

void currentPlayerEquipWeaponWrapper(s32 hand, s32 item);
void attempt_reload_item_in_hand(s32 hand);
void set_max_ammo_for_cur_player(void);
void update_bullet_casings(void);
