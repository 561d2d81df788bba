#pragma once
// Hook points of the input scripts, recording, replay and test aids in the computation.
#include "types.h"

// Step 5: a loaded script replaces buttons and stick of a controller.
void inputAidsScript(int controller, u16* buttons, int* sx, int* sy);
// Step 10: replay and record of controller 0.
void inputAidsReplay(u16* buttons, int* sx, int* sy);
// Snapshot step 4: forced stick and the probe line on controller 0's result.
void inputAidsForceStick(u16* buttons, s8* sx, s8* sy);
// The fake gyro source: 1 and three rates (rad/s) when it is on.
int inputAidsFakeGyro(int seat, f32 rates[3]);
