// Stand-in for the debug menu: the flags other modules read, never set.
#include "debug/debugmenu.h"

s32 debug_vex_unlock_flag = 0;
s32 debug_enable_all_levels_flag = 0;
