#pragma once
// Reads the heads-up message queues as a test sees them: what the last shown bottom message
// says and how many are waiting or timed, whatever the player count.
#include "game/player/hudmsg.h"
#include "game/player/player.h"

namespace tst {

// Empties both queues and clears the current player's timer and suppression bits.
inline void resetHudMessages() {
    tolvviewResetIntroCameraMessageDialogs();
    tolvviewResetUpperTextDisplay();
}

// Solo: the messages queued. Multiplayer: 1 while the current player's message is timed.
inline s32 bottomMessageCount() {
    if (getPlayerCount() > 1) {
        return g_CurrentPlayer && g_CurrentPlayer->tolvmesscnt >= 0 ? 1 : 0;
    }
    return display_statusbar;
}

// The text queued last (solo) or the current player's (multiplayer); "" when none.
inline const char* lastBottomMessage() {
    if (getPlayerCount() > 1) {
        const s32 slot = get_cur_playernum();
        return slot >= 0 && slot < kBottomMsgSlots ? stringbuffer_lowerleft[slot] : "";
    }
    if (display_statusbar <= 0) {
        return "";
    }
    return stringbuffer_lowerleft[(status_bar_text_buffer_index + display_statusbar - 1) % kBottomMsgSlots];
}

} // namespace tst
