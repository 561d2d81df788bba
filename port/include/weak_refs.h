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
// audio: sounds are never playing and stopping one does nothing.
struct ALSoundState;
u8 sndGetPlayingState(ALSoundState* state) __attribute__((weak));
void sndDeactivate(ALSoundState* state) __attribute__((weak));
// audio: no music track is started.
void musicTrack1Play(s32 track) __attribute__((weak));
// audio: the stage's own track is unknown (the random track is used).
s32 getmusictrack_or_randomtrack(s32 stage) __attribute__((weak));
// audio: the timed music slots are not stepped.
void reset_all_music_slots(void) __attribute__((weak));
