#pragma once
// Stand-in for route travel and obstacle avoidance: the corner-path test as two plain floor
// line tests, noted. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;

// True when the line from `start` to `via` and the line on from `via` to `end` are clear (the
// second from the tile where the first ended) and, with `endTile` given, end on it.
s32 sub_GAME_7F0304AC(ChrRecord* chr, coord3d* start, StandTile* startTile, coord3d* via, coord3d* end,
                      StandTile* endTile, u32 cdtypes);
