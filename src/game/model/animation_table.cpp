// Stand-in for the animation module's two animation tables (empty: rows not known).
#include "game/model/animation_table.h"

s32 animation_table_ptrs1[] = {0};
s32 animation_table_ptrs2[] = {0};
