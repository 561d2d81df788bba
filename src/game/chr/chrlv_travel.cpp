// Stand-in for route travel and obstacle avoidance.
#include "game/chr/chrlv_travel.h"

#include "game/stage/standin_trace.h"
#include "game/stage/stanwalk.h"

s32 sub_GAME_7F0304AC(ChrRecord* /*chr*/, coord3d* start, StandTile* startTile, coord3d* via, coord3d* end,
                      StandTile* endTile, u32 cdtypes) {
    standinNote("sub_GAME_7F0304AC");
    StandTile* tile = startTile;
    // No height band: walls and prop outlines only.
    if (stanTestLineUnobstructed(&tile, start->x, start->z, via->x, via->z, cdtypes, 0.0f, 1.0f, 0.0f,
                                 1.0f) == 0) {
        return 0;
    }
    if (stanTestLineUnobstructed(&tile, via->x, via->z, end->x, end->z, cdtypes, 0.0f, 1.0f, 0.0f, 1.0f) ==
        0) {
        return 0;
    }
    return endTile == nullptr || tile == endTile ? 1 : 0;
}
