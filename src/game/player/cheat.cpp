// Stand-in for the cheats.
#include "game/player/cheat.h"

#include "game/stage/standin_trace.h"

namespace {
u8 s_active[kCheatCount] = {};
} // namespace

s32 cheatIsEnemyRockets(s32 cheat) {
    return cheat == CHEAT_ENEMY_ROCKETS ? 1 : 0;
}
// The cheats whose table row carries the multiplayer mask bit (4).
s32 cheatCheckIfMPCheat(s32 cheat) {
    switch (cheat) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
    case 15:
    case 16:
    case 22:
    case 23:
    case 24:
        return 1;
    default:
        return 0;
    }
}
s32 cheatIsActive(s32 cheat) {
    return cheat > 0 && cheat < kCheatCount ? s_active[cheat] : 0;
}
void cheatButtonTurnOnCheatForPlayers(s32 cheat) {
    standinNoteArg("cheatButtonTurnOnCheatForPlayers", cheat);
    if (cheat > 0 && cheat < kCheatCount) {
        s_active[cheat] = 1;
    }
}
void cheatDisableAllCheats(void) {
    standinNote("cheatDisableAllCheats");
    for (u8& a : s_active) {
        a = 0;
    }
}
void cheat_buttons_mp_related(void) {
    standinNote("cheat_buttons_mp_related");
}
void disableOnscreenCheatText(void) {
    standinNote("disableOnscreenCheatText");
}
