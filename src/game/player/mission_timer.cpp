// Stand-in for the player's mission timer: the stage's mission ticks in 1/60 s.
#include "game/player/mission_timer.h"

#include "region.h"
#include "game/stage/lv.h"

s32 getMissiontimer(void) {
    return static_cast<s32>(static_cast<s64>(D_800483B0) * 60 / static_cast<s64>(g_region.ticksPerSecond));
}
