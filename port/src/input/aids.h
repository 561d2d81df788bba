#pragma once
// Hook points of the input scripts, recording, replay and test aids in the computation.
#include "types.h"

// Controller 0's mouse as a script or a replay line sets it, taken before the keyboard and
// mouse step. `buttons` is an SDL mouse button mask; the flags are set by a replay line only.
struct AidMouse {
    double dx, dy;
    u32 buttons;
    bool captured;
    bool hasFlags, aim, lean;
    double scale; // > 0: the poll-rate scale to use
    bool frame;   // the game's frame applies the motion (fixed-tick mode): the poll does not look
};
// 1 when a script or the replay drives controller 0's mouse this poll.
int inputAidsMouse(AidMouse* m);
// 1 while a whole replay line drives controller 0's look (the live pad look and gyro of
// controller 0 then stay out of it).
int inputAidsReplayDrivesLook(void);
// Step 5: a loaded script replaces buttons and stick of a controller.
void inputAidsScript(int controller, u16* buttons, int* sx, int* sy);
// Step 10: replay and record of controller 0.
void inputAidsReplay(u16* buttons, int* sx, int* sy);
// Snapshot step 4: forced stick and the probe line on controller 0's result.
void inputAidsForceStick(u16* buttons, s8* sx, s8* sy);
// QF_D1057PROBE: every 30th snapshot with the first player placed, one movement line. The
// fixed-tick mode polls on demand, far more often than it makes frames: there the line comes
// once per game frame instead (inputScriptFramePads), f= counting those frames.
void inputAidsMovementProbe(void);
// The fake gyro source: 1 and three rates (rad/s) when it is on.
int inputAidsFakeGyro(int seat, f32 rates[3]);
