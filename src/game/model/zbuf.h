#pragma once
// Stand-in for the depth buffer: allocation in the stage bank and its display-list commands.
#include "PR/gbi_types.h"
#include "types.h"

// Forgets the depth buffer, so the next zbufInit allocates it again.
void zbufDeallocate(void);
// Allocates the depth buffer when needed, then a pipe sync and a set-depth-image command (the
// second of two players uses the buffer's lower half).
Gfx_le* zbufInit(Gfx_le* gdl);
// One clear-depth command (port opcode 0x44).
Gfx_le* zbufClearCurrentPlayer(Gfx_le* gdl);
