// The current player's shot and hit counters by register (kept apart from the kill counters
// so a test may put its own counter in their place).
#include "game/player/combat_stats.h"

#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/player/weapon_stats.h"

namespace {
constexpr s32 kShotRegisters = 7;
}

void inc_curplayer_hitcount_with_weapon(s32 item, s32 shotregister) {
    if (!g_playerPerm || item < 0 || item >= ITEM_IDS_MAX || shotregister < 0 ||
        shotregister >= kShotRegisters) {
        return;
    }
    const WeaponStats* stats = get_ptr_item_statistics(item);
    if (stats && (stats->BitFlags & WEAPONFLAG_SHOT_STATS)) {
        g_playerPerm->shot_count[shotregister]++;
    }
}

s32 get_curplayer_shot_register(s32 shotregister) {
    if (!g_playerPerm || shotregister < 0 || shotregister >= kShotRegisters) {
        return 0;
    }
    return g_playerPerm->shot_count[shotregister];
}
