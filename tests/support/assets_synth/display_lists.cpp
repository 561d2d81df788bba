// The synthetic twin of the fixed display lists every frame calls first: as the programs', the
// depth-buffer geometry list turns the z-buffer geometry bit on and the fast-pipeline list is a
// bare end of list.
#include "game/stage/lv.h"

Gfx_le dlBasicGeometry[] = {{0xB8000000u, 0}};
Gfx_le dlFastPipelineSetup[] = {{0xB8000000u, 0}};
Gfx_le dlZBufferGeometry[] = {{0xB7000000u, 0x1}, {0xB8000000u, 0}};
