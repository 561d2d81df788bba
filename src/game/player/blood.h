#pragma once
// The screen fills of the blood overlays (the overlays themselves are not built yet).
#include "PR/gbi_types.h"

// Fills the whole frame buffer with black.
Gfx_le* clear_framebuffer_black(Gfx_le* gdl);
