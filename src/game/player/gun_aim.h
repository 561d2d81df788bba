#pragma once
// Stand-in for the aim, crosshair, zoom, sway and noise of the guns, and the sight and ammo
// counter visibility: the calls the movement step makes are taken and nothing moves.
#include "types.h"

void gunSetSightVisible(s32 reason, s32 visible);
void gunSetGunAmmoVisible(s32 reason, s32 visible);
void gunSetTolvWeaponSway(f32 breath, f32 walk, f32 pitch, f32 turn);
void gunSetOffsetRelated(f32 pitchRadians);
void gunSetAimType(s32 type);
// Steers the aim pointer freely (turn-coupled, limited) or by the stick in aim mode.
void sub_GAME_7F067F58(f32 x, f32 y, f32 limit);
void sub_GAME_7F067FBC(f32 x, f32 y);
void camera_sniper_zoom_in(f32 amount);
void camera_sniper_zoom_out(f32 amount);
// The field of view the held item zooms to, 0 for none.
f32 get_item_in_hand_zoom(void);
// The noise of a hand's firing (0 while nothing fires).
f32 getCurrentPlayerNoise(s32 hand);
// Once a frame: the hands' noise decays.
void gunTickNoise(void);
