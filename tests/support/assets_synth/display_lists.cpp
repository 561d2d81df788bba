// The synthetic twin of the fixed display lists every frame calls first: the depth-buffer
// geometry list turns the z-buffer geometry bit on, so rooms, characters and props drawn with
// depth-compared render modes meet by depth as they do in the game; the fast-pipeline list
// stays a bare end of list.
#include "game/stage/lv.h"

Gfx_le dlFastPipelineSetup[] = {{0xB8000000u, 0}};
Gfx_le dlZBufferGeometry[] = {{0xB7000000u, 0x1}, {0xB8000000u, 0}};
