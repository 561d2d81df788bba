#include "players.h"

#include "game/player/player_context.h"

namespace tst {

void usePlayers(s32 count) {
    playerContextSetPlayerCount(count);
}

} // namespace tst
