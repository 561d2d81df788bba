#pragma once
// Player records for tests of modules that work on the current player: `count` records (0 to
// 4; 0 leaves every slot empty) with a new record's defaults, player 0 current.
#include "types.h"

namespace tst {

void usePlayers(s32 count);

} // namespace tst
