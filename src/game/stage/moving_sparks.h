#pragma once
// Stand-in for the 50 Hz program's moving sparks: none are drawn.
#include "PR/gbi_types.h"
#include "types.h"

void bullet_moving_sparks_update(Gfx_le** gdl);
