#pragma once
// Stand-in for the two vertex-store pools: nothing is allocated or compacted.
void sub_GAME_7F09B820(void); // sizes the pools at stage load
void sub_GAME_7F09BBBC(void); // per-frame compaction
