#pragma once
// Modules not built yet, reached through weak references: one line each with the name, the
// area that will define it, and what happens while it is absent. Callers test the address
// before calling. When the module lands, its line goes and the caller calls it directly.
// No weak reference is declared anywhere else.
#include "PR/os.h"
#include "types.h"

// gfx/interp: no frame is snapshotted for interpolated presentation.
void interpPortalOnSend(OSMesgQueue* mq, OSMesg msg) __attribute__((weak));
// video: a video mode's native resolution is not passed on.
void videoUpdateNativeResolution(s32 w, s32 h) __attribute__((weak));
// video: the field of view is used unscaled.
f32 portScaleFovY(f32 fovy, s32 isTitleScreen) __attribute__((weak));
// video: screen shakes keep their intensity (scale 1).
extern f32 portScreenShakeScale __attribute__((weak));
// video: the room pool is not scaled (factor 1).
f32 portRoomPoolScale(void) __attribute__((weak));
// video: the frame is not paced to the presentation.
void portPaceFrameTicks(u32 since, s32 frames) __attribute__((weak));
// options: the overlay draws no list over the game.
const struct Gfx_le* optionsOverlayEmit(void) __attribute__((weak));
// options: no room has a translucent list to sort.
u32 qolRoomSecondaryDl(u32 roomKey) __attribute__((weak));
// video: translucent room geometry is not sorted.
extern int portQoLXluSort __attribute__((weak));
// video: the native picture is 4:3, so no side bars are cleared.
float portNativeAspect(void) __attribute__((weak));
// video: the frame count stays 0 (the periodic renderer reports never come due).
u32 videoGetFrameCount(void) __attribute__((weak));
// stage: the debug menu's model loads do nothing.
void modelLoad(s32 modelId) __attribute__((weak));
// video: model levels of detail are not scaled for the port's own field of view (factor 1).
f32 portLodScaleOwnFov(void) __attribute__((weak));
// video: model level-of-detail distances are not multiplied (factor 1).
f32 portLodDistanceMultiplier(void) __attribute__((weak));
// game/player: the current player's level-of-detail scale is 1.
f32 getPlayer_c_lodscalez(void) __attribute__((weak));
// texpack: decoded game textures are not registered for replacement.
void texpackRegister(const void* data, int texnum) __attribute__((weak));
// stage, light fixtures: no texture is a breakable light.
s32 check_if_imageID_is_light(s32 texturenum) __attribute__((weak));
// stage, light fixtures: no light record is opened, named or closed.
void lightFixtureEntryBegin(struct Gfx_le* pos) __attribute__((weak));
void lightFixtureSetTexnum(s32 texturenum) __attribute__((weak));
void lightFixtureEntryEnd(struct Gfx_le* pos) __attribute__((weak));
// stage, water effect: the water textures get no effect commands.
struct Gfx_le* sub_GAME_7F09343C(struct Gfx_le* gdl, s32 call) __attribute__((weak));
struct Gfx_le* sub_GAME_7F09365C(struct Gfx_le* gdl, s32 call) __attribute__((weak));
// video: focus changes do not reach the presentation.
void portPresentFocusChanged(int gained) __attribute__((weak));
// video: the window backend paces swaps itself.
int portOwnsPresentationCadence(void) __attribute__((weak));
// game/player (items): an item's handling record; while absent no weapon row of a mod applies.
struct WeaponStats* get_ptr_item_statistics(s32 item) __attribute__((weak));
