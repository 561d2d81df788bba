// Stand-in for the tank flags the player module does not have yet, beside the player lookups
// and the scripted-camera test the PC input layer makes (the records are the players' own).
#include "game/player/player_input.h"

#include <atomic>

#include "game/player/tolvcammode.h"
#include "game/player/tolvview.h"

s32 g_PlayerIsInTank = 0;
s32 g_TolvCanEnterTank = 0;
s32 g_EnterTankAudioState = 0;

namespace {
// Acquired: the input pass reads a record as the game thread set it up before publishing it.
player* slotOf(s32 n) {
    return std::atomic_ref<player*>(g_playerPointers[n]).load(std::memory_order_acquire);
}

} // namespace

player* playerControl(s32 playernum) {
    if (playernum < 0 || playernum >= kMaxPlayers) {
        return nullptr;
    }
    return slotOf(playernum);
}

s32 playerCountForInput(void) {
    s32 n = 0;
    for (s32 i = 0; i < kMaxPlayers; i++) {
        n += slotOf(i) != nullptr;
    }
    return n;
}

s32 playerNumCurrentForInput(void) {
    player* cur = std::atomic_ref<player*>(g_CurrentPlayer).load(std::memory_order_acquire);
    for (s32 i = 0; cur && i < kMaxPlayers; i++) {
        if (slotOf(i) == cur) {
            return i;
        }
    }
    return 0;
}

player* playerControlCurrent(void) {
    return std::atomic_ref<player*>(g_CurrentPlayer).load(std::memory_order_acquire);
}
