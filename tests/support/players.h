#pragma once
// Player records for tests of modules that work on the current player: `count` records (0 to
// 4; 0 leaves every slot empty) with a new record's defaults, player 0 current.
#include "game/math/matrix_types.h"
#include "types.h"

namespace tst {

void usePlayers(s32 count);
// Puts the current player's view at `eye` above `floor`, standing on a tile of `room` (the kit's
// own tile; one per player slot).
void placeCurrentPlayer(const coord3d& eye, const coord3d& floor, u8 room);

} // namespace tst
