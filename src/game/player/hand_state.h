#pragma once
// The state machine of each first-person hand, run once a frame for the current player: the
// trigger shared between the two hands, shots, strikes and throws, recoil, the dry click,
// weapon changes, reloads and the watch-menu item. It decides and times; the shot itself is
// carried out by whoever reads the hand's weapon_firing_status this frame.
#include "types.h"

enum GUN_ANIMATION_STATE_IDS : s32 {
    GUN_ANIM_STATE_IDLE = 0,
    GUN_ANIM_STATE_TRIGGER_PRESS = 1,
    GUN_ANIM_STATE_FIRE = 2,
    GUN_ANIM_STATE_RECOIL1 = 3,
    GUN_ANIM_STATE_RECOIL2 = 4,
    GUN_ANIM_STATE_SWITCH_LOWER = 5,
    GUN_ANIM_STATE_SWITCH_SWAP = 6,
    GUN_ANIM_STATE_SWITCH_HOLD = 7,
    GUN_ANIM_STATE_SWITCH_RAISE = 8,
    GUN_ANIM_STATE_RELOAD_START = 9,
    GUN_ANIM_STATE_RELOAD_LOWER = 10,
    GUN_ANIM_STATE_RELOAD_SWAP = 11,
    GUN_ANIM_STATE_RELOAD_RAISE = 12,
    GUN_ANIM_STATE_DRY_FIRE = 13,
    GUN_ANIM_STATE_WATCH_LOWER = 14,
    GUN_ANIM_STATE_WATCH_SWAP = 15,
    GUN_ANIM_STATE_WATCH_RAISE = 16,
    GUN_ANIM_STATE_KNIFE_SLASH1_BEGIN = 17,
    GUN_ANIM_STATE_KNIFE_SLASH1_STRIKE = 18,
    GUN_ANIM_STATE_KNIFE_SLASH1_RECOVER = 19,
    GUN_ANIM_STATE_KNIFE_SLASH2_BEGIN = 20,
    GUN_ANIM_STATE_KNIFE_SLASH2_STRIKE = 21,
    GUN_ANIM_STATE_KNIFE_SLASH2_RECOVER = 22,
    GUN_ANIM_STATE_THROWKNIFE_DRAW = 23,
    GUN_ANIM_STATE_THROWKNIFE_THROW = 24,
    GUN_ANIM_STATE_THROWKNIFE_RECOVER = 25,
    GUN_ANIM_STATE_GRENADE_THROW = 26,
    GUN_ANIM_STATE_GRENADE_RECOVER = 27,
    GUN_ANIM_STATE_MINE_PLACE = 28,
    GUN_ANIM_STATE_MINE_RECOVER = 29,
    GUN_ANIM_STATE_PUNCH1_STRIKE = 30,
    GUN_ANIM_STATE_PUNCH1_RECOVER = 31,
    GUN_ANIM_STATE_PUNCH2_STRIKE = 32,
    GUN_ANIM_STATE_PUNCH2_RECOVER = 33,
    GUN_ANIM_STATE_UNUSED_34 = 34,
    GUN_ANIM_STATE_UNUSED_35 = 35,
    GUN_ANIM_STATE_USE_ITEM = 36,
};

// Once a frame from the input step, with the trigger button's state.
void gunTickGameplay(s32 triggerOn);
void gunTickHandState(s32 hand, s32 triggerOn);
// The item whose state machine, model and stats the hand uses (the watch-menu item when shown).
s32 gunHandItem(s32 hand);
// 1 when the hand fires this tick.
s32 get_hands_firing_status(s32 hand);
// Starts the slide or bolt travel after a shot.
void sub_GAME_7F05E808(s32 hand);
void give_weapon_case_items(void);
void analyzeQFKey(void);
s32 get_keyanalyzer_flag(void);
// The drop depth of the lowered pose.
f32 sub_GAME_7F0649AC(s32 item);

// Every fire, reload, raise and click sound a hand starts goes through here; a test may watch
// them (null: none).
extern void (*g_HandSoundObserver)(s32 hand, s32 sound);
