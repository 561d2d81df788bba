#pragma once
// Modules not built yet, reached through weak references: one line each with the name, the
// area that will define it, and what happens while it is absent. Callers test the address
// before calling. When the module lands, its line goes and the caller calls it directly.
// No weak reference is declared anywhere else.
#include "PR/os.h"
#include "types.h"

// gfx/interp: no frame is snapshotted for interpolated presentation.
void interpPortalOnSend(OSMesgQueue* mq, OSMesg msg) __attribute__((weak));
// core (scheduler): no queue gets the overlay's settings tick after a receive.
extern OSMesgQueue gfxFrameMsgQ __attribute__((weak));
// input: the controller snapshot stays as it is.
void contSnapshotFromKeyboard(void) __attribute__((weak));
// input: no controller can rumble.
int inputRumbleSupported(int controller) __attribute__((weak));
// input: rumble requests are dropped.
void inputRumble(int controller, f32 strength, f32 seconds) __attribute__((weak));
// video: a video mode's native resolution is not passed on.
void videoUpdateNativeResolution(s32 w, s32 h) __attribute__((weak));
// mods: no cartridge read is redirected (no mod is active).
u32 rommodRedirectCartAddr(u32 srcPA, u32 size) __attribute__((weak));
// mods: no address lies in a mod's area.
int rommodServesCartAddr(u32 srcPA) __attribute__((weak));
// mods: the mod area is empty.
u32 rommodTotalSize(void) __attribute__((weak));
// mods: a mod adds no textures.
u32 rommodTextureCount(void) __attribute__((weak));
// audio (manager): no frame size is known, so no block is refused as oversized.
extern u32 g_MaxFrameSize __attribute__((weak));
