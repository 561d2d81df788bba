// The animation tables: their rows are not known to this build, so both are empty.
#include "game/model/animation_table.h"
#include "game/player/tolvwatch.h"

s32 animation_table_ptrs1[] = {0};
s32 animation_table_ptrs2[] = {0};
const ChrAnimName chr_anim_names[] = {{nullptr, -1}};
const s32 g_WatchArmRaiseAnimation = -1;
