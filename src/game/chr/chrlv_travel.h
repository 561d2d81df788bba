#pragma once
// Route travel: running straight to a point, going along a course, patrolling, and the shared
// steering step that looks for a way round obstacles over the stand tiles, opens doors in the
// way and sets the pace. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct StandTile;
struct WayData;

// The ticks of ACT_RUNPOS, ACT_GOPOS and ACT_PATROL.
void chrlvTickRunPos(ChrRecord* chr);
void chrlvTickGoPos(ChrRecord* chr);
void chrlvTickPatrol(ChrRecord* chr);

// One steering step towards `target` (its tile is not used) with the travel state `waydata`.
void chrlvTravelTick(ChrRecord* chr, coord3d* target, StandTile* tile, WayData* waydata);

// True when the line from `start` to `via` and the line on from `via` to `end` are clear for
// the character's height (the second from the tile where the first ended) and, with `endTile`
// given, end on it. The character's own body is no obstacle.
s32 sub_GAME_7F0304AC(ChrRecord* chr, coord3d* start, StandTile* startTile, coord3d* via, coord3d* end,
                      StandTile* endTile, u32 cdtypes);
