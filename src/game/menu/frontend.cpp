// Stand-in for the front end: the values other modules read.
#include "game/menu/frontend.h"

s32 num_chars_selectable_mp = 8;
s32 g_GlobalTimer = 0;
