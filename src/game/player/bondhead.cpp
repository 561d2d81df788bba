// Stand-in for the head bob: only counts the flips.
#include "game/player/bondhead.h"

namespace {
s32 s_flips = 0;
}

void bheadFlipAnimation(void) {
    s_flips++;
}

s32 bheadFlipCount(void) {
    return s_flips;
}
