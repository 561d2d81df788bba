#pragma once
// The screen fills of the blood overlays (the overlays themselves are not built yet).
#include "PR/gbi_types.h"

// Fills the whole frame buffer with black.
Gfx_le* clear_framebuffer_black(Gfx_le* gdl);

// Stand-ins until the blood overlay lands: the death overlay's step (0 start, 1 advance, 2 hold)
// is noted and finishes at once (the current player's redbloodfinished becomes 1); its drawing
// is noted and draws nothing.
void die_blood_image_routine(s32 mode);
Gfx_le* gameplayBloodOverlayDL(Gfx_le* gdl);
