#pragma once
// Seams for tests of the input layer. The program itself never calls these.
#include "types.h"

// Replaces the clock the computation reads (microseconds); null restores the real one.
void inputTestSetClock(u64 (*nowUs)(void));
// Replaces SDL's keyboard state array (indexed by scancode) and mouse button mask; null / -1
// restore SDL's own.
void inputTestSetKeyboard(const u8* state);
void inputTestSetMouseButtons(int mask);
// Replaces the pointer position and the window size the menu pointer reads (x < 0 restores).
void inputTestSetPointer(int x, int y, int windowW, int windowH);
// Adds mouse motion as the device update would.
void inputTestAddMouseMotion(double dx, double dy);
// Forces the mouse captured (and relative mode applied) or not.
void inputTestSetCaptured(int on);
// Forgets every per-seat computation memory (latches, edges, timers, look and gyro state).
void inputTestResetState(void);
// Declares that the pad on a seat has a gyro sensor (SDL has no virtual sensors); its samples
// then come only from SDL_CONTROLLERSENSORUPDATE events.
void inputTestDeclareGyro(int seat, int on);
