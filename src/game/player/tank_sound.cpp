// Stand-in for the tank's sounds.
#include "game/player/tank_sound.h"

ALSoundState* g_TankSfxState[2] = {};
