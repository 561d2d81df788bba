#pragma once
// Stand-in for the props module's removed room-blocks debug feature (empty in the game too).
void removed_debug_roomblocks_feature(void);
