// Stand-in for the props module's removed room-blocks debug feature.
#include "game/prop/roomblocks.h"

void removed_debug_roomblocks_feature(void) {}
