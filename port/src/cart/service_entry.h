#pragma once
// Port side of the console's hardware entry points: the controller snapshot they return, the
// frame-buffer placeholder, and the native resolution a video mode stands for.
#include "PR/os_hw.h"
#include "types.h"

// The controller snapshot the console calls return. The input layer fills it at every read
// or status query; until then controller 0 counts as connected.
extern u8 g_contConnected; // bit n: controller n answers
extern OSContStatus g_contStatus[MAXCONTROLLERS];
extern OSContPad g_contPad[MAXCONTROLLERS];

// The one address handed out as both the current and the next frame buffer.
extern u8 g_dummyFramebuffer[64];

// The game's native resolution for a video mode: the mode's width (at most 640) and the
// height its first field's vertical scale gives (240 or 272 when that is unusable). The
// PAL program maps the scale back to the smallest matching height of its 576 lines, scaled
// over 544 lines or, failing that, over the 572 of its 330-line front-end buffer.
// Returns 0 for a null mode, else 1.
int portViModeNativeSize(const OSViMode* mode, s32* width, s32* height);
