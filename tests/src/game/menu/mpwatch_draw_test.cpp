// What the multiplayer overlay draws in the JP program.
#include "mpwatch_draw_cases.h"
