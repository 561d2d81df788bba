#pragma once
// Stand-in for the tank's sounds: the two sound handles the stage teardown stops.
struct ALSoundState;

extern ALSoundState* g_TankSfxState[2];
