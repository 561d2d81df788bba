#pragma once
// One first-person hand of a player (the player record holds two: 0 right, 1 left): the item
// held, its state machine and timers, the recoil pose, the sway and placement, its sounds,
// beam and matrices, and the model instance over the hand's own copy of the model descriptor.
#include "game/math/matrix_types.h"
#include "game/model/model.h"
#include "game/player/beam.h"
#include "game/player/items.h"
#include "types.h"

struct ALSoundState;
struct ObjectRecord;

struct hand {
    // Items.
    s32 weaponnum;           // ITEM_IDS held
    s32 weaponnum_watchmenu; // -1, or the item shown in its place from the watch menu
    s32 previous_weapon;     // the last weapon (32 or below) held before this one
    // Per-tick flags.
    s8 weapon_firing_status; // fires, strikes or throws this tick
    s8 field_87D;            // a shot is shown this tick
    s8 field_87E;            // the throwable is in the hand
    s8 field_87F;            // the first-person model is drawn this frame
    // Trigger and timers.
    s32 weapon_hold_time; // trigger held this tick
    s32 field_884;        // trigger held the previous tick
    s32 field_888;        // the trigger has been up since the state began
    s32 field_88C;        // frames in the state
    s32 field_890;        // ticks in the state
    // State.
    s32 weapon_action_state;      // GUN_ANIMATION_STATE_IDS
    s32 weapon_current_animation; // requested next state, 0 for none
    s32 weapon_ammo_in_magazine;
    s32 field_8A0;        // shots counted by the firing (the laser's limit)
    s32 numvisibleshells; // shotguns: shells shown loaded, at most 5
    s32 field_8A8;        // ticks of the current second recoil
    // Weapon change.
    s32 weapon_next_weapon;
    s32 field_8B0;                // tick of the lowered phase at which the change may complete
    s32 weapon_animation_trigger; // a change chosen by cycling is pending
    s32 field_8B8;                // its direction: 1, -1, 0 direct
    // Recoil pose: start offset and angle, target offset and angle, current offset and angle.
    f32 field_8BC, field_8C0, field_8C4, field_8C8;
    f32 field_8CC, field_8D0, field_8D4, field_8D8;
    f32 field_8DC, field_8E0, field_8E4, field_8E8;
    // This tick's keyframe or recoil transform, and whether it was written.
    Mtxf field_8EC;
    s32 field_92C;
    // Sway and placement.
    f32 sway_pos_x, sway_pos_y, sway_pos_z;
    f32 sway_look_x, sway_look_y, sway_look_z;
    f32 sway_up_x, sway_up_y, sway_up_z;
    coord3d blendpos[4];
    coord3d blendlook[4];
    coord3d blendup[4];
    s32 curblendpos;
    f32 dampt;
    f32 blendscale1;
    s32 sideflag;
    f32 weapon_theta_displacement;
    f32 weapon_verta_displacement;
    f32 gunofs2_x, gunofs2_y, gunofs2_z;
    f32 field_A34; // side shift when both hands are armed
    f32 field_A38, field_A3C, field_A40;
    // Sound.
    ALSoundState* audioHandle;
    ALSoundState* field_A48; // the second handle, used while the first still plays
    s32 field_A4C;           // first global tick at which automatic fire may sound again
    s32 field_A50;           // global tick of the last fire sound
    BeamRecord weapon_beam;
    // Noise and aim.
    f32 noise;
    f32 field_A84; // tilt while aiming, radians
    f32 field_A88; // slide or bolt travel
    s32 field_A8C; // the slide runs back
    // Rocket.
    ObjectRecord* rocket;
    s32 firedrocket;
    // Matrices.
    Mtxf gunmtx_camspace;
    Mtxf throw_item_pos_related;
    Mtxf throw_item_pos_related_prev;
    coord3d field_B58; // muzzle position in the world
    f32 field_B64;     // muzzle depth in view space
    Mtxf* mtxlist;
    s32 volley; // shots since the trigger was pressed
    coord3d item_related;
    Model weaponModel;
    u32 weaponRwPool[192];
};
