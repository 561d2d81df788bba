// Stand-in for the guns' aim, zoom, sway and noise.
#include "game/player/gun_aim.h"

#include "game/stage/standin_trace.h"

void gunSetSightVisible(s32, s32) {}
void gunSetGunAmmoVisible(s32, s32) {}
void gunSetTolvWeaponSway(f32, f32, f32, f32) {}
void gunSetOffsetRelated(f32) {}
void gunSetAimType(s32) {}
void sub_GAME_7F067F58(f32, f32, f32) {}
void sub_GAME_7F067FBC(f32, f32) {}
void camera_sniper_zoom_in(f32 amount) {
    standinNoteArg("camera_sniper_zoom_in", static_cast<s32>(amount * 100.0f));
}
void camera_sniper_zoom_out(f32 amount) {
    standinNoteArg("camera_sniper_zoom_out", static_cast<s32>(amount * 100.0f));
}
f32 get_item_in_hand_zoom(void) {
    return 0;
}
f32 getCurrentPlayerNoise(s32) {
    return 0;
}
void gunTickNoise(void) {}
