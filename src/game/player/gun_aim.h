#pragma once
// Where the guns point: the crosshair and the aim point and how they lag the turn, a shot's
// direction and spread, the zoom of the sniper rifle and the camera, the sway of both guns,
// the tilt while aiming and the noise a hand makes. All act on the current player.
#include "game/math/matrix_types.h"
#include "types.h"

// Crosshair (damped by `crossDamp`) and aim point (by `aimDamp`) from this frame's turn.
// Factors are clamped to [0, 0.999]: a weapon row a mod wrote may hold 1 or more.
void caclulate_gun_crosshair_position_rotation(f32 turnX, f32 turnY, f32 crossDamp, f32 aimDamp);
// Free aim: the crosshair damped by `damp`, the aim point by the larger of it and the right
// hand's AimLockSpeed.
void sub_GAME_7F067F58(f32 turnX, f32 turnY, f32 damp);
// Aim mode: the port's mouse aim may give the turn (crosshair damping 0.01, else 0.8).
void sub_GAME_7F067FBC(f32 turnX, f32 turnY);
// Crosshair and aim point to the screen centre.
void sub_GAME_7F06802C(void);
// Aim from Euler angles: the point 1,000 out along their z axis, on screen.
void sub_GAME_7F0680D4(coord3d* angles);
// Both hands' aim points = `point` (view space), x plus each hand's side shift.
void sub_GAME_7F067AB4(coord3d* point);
// Both hands' tracer target (world), from the hit-scan's impact point.
void gunSetTracerTarget(coord3d* point);
void get_bullet_angle(f32* x, f32* y);
// Origin 0 and the unit view direction through the crosshair.
void sub_GAME_7F068190(coord3d* origin, coord3d* dir);
// A shot's origin (0) and unit view direction with the hand's spread.
void bullet_path_from_screen_center(coord3d* origin, coord3d* dir, s32 hand);

void gunSetAimType(s32 type);
// The field of view the held item zooms to (the sniper rifle's and camera's own value).
f32 get_item_in_hand_zoom(void);
void camera_sniper_zoom_in(f32 amount);
void camera_sniper_zoom_out(f32 amount);

// Once a frame from the movement step: the sway amplitude, speed and phases of both guns.
void gunSetTolvWeaponSway(f32 breathing, f32 move, f32 turnY, f32 turnX);
// A new sway target in the hand's ring.
void bgunCalculateBlend(s32 hand);
// Both hands' gunofs2_z from the view pitch (radians).
void gunSetOffsetRelated(f32 angle);
// The gun's tilt while aiming grows toward the full tilt, else falls back to 0.
void sub_GAME_7F05E6B4(s32 hand, s32 aiming);
// The full tilt: 5 degrees for the watch laser and the detonator, else 10 (radians).
f32 get_value_if_watch_is_on_hand_or_not(s32 hand);

// Once a frame: shots raise each hand's noise, which then decays toward the weapon's floor.
void gunTickNoise(void);
f32 getCurrentPlayerNoise(s32 hand);

// The sway's per-tick damping and its output scale (the 50 Hz program runs fewer ticks).
f32 gunSwayDamping(void);
f32 gunSwayScale(void);
