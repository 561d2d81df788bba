#pragma once
// Modules not built yet, reached through weak references: one line each with the name, the
// area that will define it, and what happens while it is absent. Callers test the address
// before calling. When the module lands, its line goes and the caller calls it directly.
// No weak reference is declared anywhere else.
#include "PR/os.h"
#include "types.h"

// gfx/interp: no frame is snapshotted for interpolated presentation.
void interpPortalOnSend(OSMesgQueue* mq, OSMesg msg) __attribute__((weak));
// input: the controller snapshot stays as it is.
void contSnapshotFromKeyboard(void) __attribute__((weak));
// input: no controller can rumble.
int inputRumbleSupported(int controller) __attribute__((weak));
// input: rumble requests are dropped.
void inputRumble(int controller, f32 strength, f32 seconds) __attribute__((weak));
// video: a video mode's native resolution is not passed on.
void videoUpdateNativeResolution(s32 w, s32 h) __attribute__((weak));
// video: the field of view is used unscaled.
f32 portScaleFovY(f32 fovy, s32 isTitleScreen) __attribute__((weak));
// video: screen shakes keep their intensity (scale 1).
extern f32 portScreenShakeScale __attribute__((weak));
// video: the room pool is not scaled (factor 1).
f32 portRoomPoolScale(void) __attribute__((weak));
// video: no texture cache to purge at stage load.
void videoResetTextureCache(void) __attribute__((weak));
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
// stage: the music slots count no ticks (0 a frame).
extern s32 g_ClockTimer __attribute__((weak));
// debug: the audio thread's timing marks are not recorded.
void speedgraphMarkerHandler(u32 marker) __attribute__((weak));
