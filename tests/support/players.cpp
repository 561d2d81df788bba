#include "players.h"

#include <atomic>

#include "game/player/player.h"
#include "game/stage/stan.h"

namespace tst {

namespace {
player s_records[kMaxPlayers];
StandTile s_tiles[kMaxPlayers];
} // namespace

void usePlayers(s32 count) {
    reset_play_data_ptrs();
    for (s32 i = 0; i < kMaxPlayers && i < count; i++) {
        playerSetNewRecordDefaults(&s_records[i]);
        std::atomic_ref<player*>(g_playerPointers[i]).store(&s_records[i], std::memory_order_relaxed);
    }
    set_cur_player(0);
}

void placeCurrentPlayer(const coord3d& eye, const coord3d& floor, u8 room) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    StandTile& t = s_tiles[get_cur_playernum()];
    t = {};
    t.room = room;
    p->field_488.pos = eye;
    p->field_488.pos3 = floor;
    p->field_488.current_tile_ptr_for_portals = &t;
}

} // namespace tst
