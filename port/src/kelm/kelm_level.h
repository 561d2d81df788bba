#pragma once
// Stand-in for the remastered edition's HD level: no HD level is built, so the door gaps stay
// as they are and the sky is the game's own.
#include "PR/gbi_types.h"

void kelmLevelDoorsReady(void);
// Draws the HD sky when there is one, else the game's sky.
Gfx_le* portSkyRenderHook(Gfx_le* gdl);
