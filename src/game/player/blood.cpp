// The screen fills of the blood overlays.
#include "game/player/blood.h"

#include "core/vi.h"
#include "game/player/player.h"
#include "game/stage/standin_trace.h"

Gfx_le* clear_framebuffer_black(Gfx_le* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    return viFillScreen(gdl);
}

void die_blood_image_routine(s32 mode) {
    standinNoteArg("die_blood_image_routine", mode);
    if (g_CurrentPlayer) {
        g_CurrentPlayer->redbloodfinished = 1;
    }
}

Gfx_le* gameplayBloodOverlayDL(Gfx_le* gdl) {
    standinNote("gameplayBloodOverlayDL");
    return gdl;
}
