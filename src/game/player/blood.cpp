// The screen fills of the blood overlays.
#include "game/player/blood.h"

#include "core/vi.h"

Gfx_le* clear_framebuffer_black(Gfx_le* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    return viFillScreen(gdl);
}
