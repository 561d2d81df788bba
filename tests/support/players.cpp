#include "players.h"

#include <atomic>

#include "game/player/player.h"

namespace tst {

namespace {
player s_records[kMaxPlayers];
} // namespace

void usePlayers(s32 count) {
    reset_play_data_ptrs();
    for (s32 i = 0; i < kMaxPlayers && i < count; i++) {
        playerSetNewRecordDefaults(&s_records[i]);
        std::atomic_ref<player*>(g_playerPointers[i]).store(&s_records[i], std::memory_order_relaxed);
    }
    set_cur_player(0);
}

} // namespace tst
