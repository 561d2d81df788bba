// The fixed display lists every frame calls before anything is drawn: their commands are data
// this program does not carry, so each is a bare end of list.
#include "game/stage/lv.h"

Gfx_le dlFastPipelineSetup[] = {{0xB8000000u, 0}};
Gfx_le dlZBufferGeometry[] = {{0xB8000000u, 0}};
