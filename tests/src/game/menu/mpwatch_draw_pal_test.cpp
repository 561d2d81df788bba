// What the multiplayer overlay draws in the PAL program (the weapon name 4 pixels higher).
#include "mpwatch_draw_cases.h"
