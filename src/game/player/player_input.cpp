// Stand-in for the player fields and calls the PC input layer uses: one record per occupied
// slot, weapon requests recorded, no item forbids crouching.
#include "game/player/player_input.h"

#include <atomic>

s32 g_PlayerIsInTank = 0;
s32 g_TolvCanEnterTank = 0;
s32 g_EnterTankAudioState = 0;

namespace {
PlayerControl s_records[kMaxPlayers];
s32 s_controlType = 0;

player* slotOf(s32 n) {
    return std::atomic_ref<player*>(g_playerPointers[n]).load(std::memory_order_relaxed);
}

} // namespace

PlayerControl* playerControl(s32 playernum) {
    if (playernum < 0 || playernum >= kMaxPlayers || !slotOf(playernum)) {
        return nullptr;
    }
    return &s_records[playernum];
}

s32 playerCountForInput(void) {
    s32 n = 0;
    for (s32 i = 0; i < kMaxPlayers; i++) {
        n += slotOf(i) != nullptr;
    }
    return n;
}

s32 playerNumCurrentForInput(void) {
    player* cur = std::atomic_ref<player*>(g_CurrentPlayer).load(std::memory_order_relaxed);
    for (s32 i = 0; cur && i < kMaxPlayers; i++) {
        if (slotOf(i) == cur) {
            return i;
        }
    }
    return 0;
}

PlayerControl* playerControlCurrent(void) {
    player* cur = std::atomic_ref<player*>(g_CurrentPlayer).load(std::memory_order_relaxed);
    return cur ? playerControl(playerNumCurrentForInput()) : nullptr;
}

bool gameScriptedCameraActive(void) {
    return false;
}

s32 get_next_weapon_in_cycle_for_hand(s32 hand) {
    PlayerControl* p = playerControlCurrent();
    if (!p || hand < 0 || hand > 1) {
        return 0;
    }
    return p->handRequest[hand] >= 0 ? p->handRequest[hand] : p->handItem[hand];
}

void gunRequestHandWeaponChange(s32 hand, s32 item, s32) {
    PlayerControl* p = playerControlCurrent();
    if (p && hand >= 0 && hand <= 1 && p->handItem[hand] != item) {
        p->handRequest[hand] = item;
    }
}

s32 tolvwalkItemCheckBitflags(s32, u32) {
    return 0;
}

s32 cur_player_get_control_type(void) {
    return s_controlType;
}

void cur_player_set_control_type(s32 style) {
    s_controlType = style;
}
