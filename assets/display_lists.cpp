// The fixed display lists every frame calls before anything is drawn. The fast-pipeline list's
// commands are data this program does not carry, so it is a bare end of list. The depth-buffer
// geometry list does what its name and the frame say of it: it turns the z-buffer geometry bit
// on (the sky and backdrop lists turn that bit back on after them), so rooms, characters and
// props drawn with depth-compared render modes meet by depth.
#include "game/stage/lv.h"

// The basic-geometry list's commands are not carried either: a bare end of list.
Gfx_le dlBasicGeometry[] = {{0xB8000000u, 0}};
Gfx_le dlFastPipelineSetup[] = {{0xB8000000u, 0}};
Gfx_le dlZBufferGeometry[] = {{0xB7000000u, 0x1}, {0xB8000000u, 0}};
