// Stand-in for the held items, the hands, ammunition and casings.
#include "game/player/gun.h"

#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/tolvview.h"
#include "game/stage/standin_trace.h"

// Equipping really stores the item in the current player's hand, and the reader hands it back;
// reloads and casings only leave a note. The ammunition fill also informs the tolv view, and the
// black clear appends to the display list it is given.
ALSoundState* g_TankSfxState[2] = {};

void currentPlayerEquipWeaponWrapper(s32 hand, s32 item) {
    standinNoteArg("currentPlayerEquipWeaponWrapper", item);
    if (g_CurrentPlayer && (hand == 0 || hand == 1)) {
        g_CurrentPlayer->hands[hand].weaponnum = item;
    }
}
s32 getCurrentPlayerWeaponId(s32 hand) {
    // No player, or a hand other than 0 and 1, reads as ITEM_NOTHING (-1), which differs from
    // ITEM_UNARMED (0).
    if (!g_CurrentPlayer || (hand != 0 && hand != 1)) {
        return ITEM_NOTHING;
    }
    return g_CurrentPlayer->hands[hand].weaponnum;
}
void attempt_reload_item_in_hand(s32 hand) {
    standinNoteArg("attempt_reload_item_in_hand", hand);
}
void set_max_ammo_for_cur_player(void) {
    standinNote("set_max_ammo_for_cur_player");
    tolvviewStandInAmmoFilled();
}
void update_bullet_casings(void) {
    standinNote("update_bullet_casings");
}

Gfx_le* clear_framebuffer_black(Gfx_le* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    return viFillScreen(gdl);
}
