// Players in play.
#include "game/player/player_context.h"

#include <algorithm>
#include <iterator>

player* g_playerPointers[kMaxPlayers] = {};
player* g_CurrentPlayer = nullptr;

namespace {

s32 s_curPlayerNum = 0;

// Stand-in records: only their addresses are used while no player module builds real ones.
alignas(16) u8 s_standIns[kMaxPlayers][16];

} // namespace

s32 getPlayerCount(void) {
    return static_cast<s32>(std::count_if(std::begin(g_playerPointers), std::end(g_playerPointers),
                                          [](const player* p) { return p != nullptr; }));
}

void set_cur_player(s32 playernum) {
    if (playernum < 0 || playernum >= kMaxPlayers) {
        return;
    }
    s_curPlayerNum = playernum;
    g_CurrentPlayer = g_playerPointers[playernum];
}

s32 get_cur_playernum(void) {
    return s_curPlayerNum;
}

void playerContextSetPlayerCount(s32 count) {
    count = std::clamp(count, 0, kMaxPlayers);
    for (s32 i = 0; i < kMaxPlayers; i++) {
        g_playerPointers[i] = i < count ? reinterpret_cast<player*>(s_standIns[i]) : nullptr;
    }
    set_cur_player(0);
}
