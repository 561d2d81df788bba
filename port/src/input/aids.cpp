// Stand-in for the input scripts, recording, replay and the input test aids: every hook
// leaves the computation as it is.
#include "input/aids.h"

void inputAidsScript(int, u16*, int*, int*) {}
void inputAidsReplay(u16*, int*, int*) {}
void inputAidsForceStick(u16*, s8*, s8*) {}
int inputAidsFakeGyro(int, f32*) {
    return 0;
}
