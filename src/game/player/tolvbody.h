#pragma once
// The player's body prop tick: a body that acts as a character for scripted and free-move
// views, and in a match the third-person body of another player animated from that player's
// movement (gait, strafe twist, crouch, carry style, shoulder aim, firing, death). Game thread
// only.
#include "types.h"

struct ChrRecord;
struct ModelAnimation;
struct PropRecord;
struct player;
struct weapon_firing_animation_table;

// One body animation of a carry style: the aim table (its animation plays) or a direct offset
// in the animation table (-1 none), the factor applied to the action's speed, the start/loop
// frame and the end frame (-1 none).
struct firing_anim_struct {
    const weapon_firing_animation_table* aimtable;
    s32 animoffset;
    f32 speed;
    f32 loopframe;
    f32 endframe;
};

constexpr s32 kBodyCarryStyles = 4;
constexpr s32 kBodyActions = 6;
enum BODY_ACTION : s32 {
    BODY_ACTION_IDLE = 0,
    BODY_ACTION_WALK = 1,
    BODY_ACTION_RUN = 2,
    BODY_ACTION_STRAFE_POS = 3, // sideways speed above 0
    BODY_ACTION_STRAFE_NEG = 4, // sideways speed below 0
    BODY_ACTION_CROUCH = 5,
};
extern firing_anim_struct firing_animation_groups[kBodyCarryStyles][kBodyActions];

// Frames counted by the first player of the shuffled order.
extern s32 g_PlayerTickCount;

// What the tick keeps of each player's body between frames.
struct PlayerBodyState {
    ModelAnimation* players_cur_animation; // the animation the tick started last
    f32 field_1288;                        // its speed
    f32 field_1280;                        // body twist in degrees, -90..90
    s32 field_2A30[2];                     // g_PlayerTickCount of the last muzzle read per hand
};
extern PlayerBodyState g_PlayerBodyState[4];

// The prop tick of a player's body prop; the character tick's TICKOP, 0 when nothing ticked.
s32 playerTick(PropRecord* prop);

// The carry style of a body character: 3 with two weapon props, 0/1/2 by the one weapon's item
// flags (0x200 and 0x100, 0x200 alone, neither), 2 unarmed.
s32 playerBodyCarryStyle(ChrRecord* chr);
// The action for player `p` this frame and its speed; moves `twist` (degrees) toward the
// strafe's side or back toward 0 in 15-degree steps.
s32 playerBodyChooseAction(const player* p, s32 crouchpos, f32* twist, f32* speed);

// Where body animations come from: the animation of an offset in the animation table, null
// when the table has no such entry. Null restores the table lookup.
using PlayerBodyAnimSource = ModelAnimation* (*)(s32 offset);
void playerBodySetAnimationSource(PlayerBodyAnimSource source);
ModelAnimation* playerBodyAnimation(s32 offset);
// Forgets every player's body state and the frame count (stage load and tests).
void playerBodyReset(void);
