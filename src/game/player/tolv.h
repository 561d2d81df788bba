#pragma once
// The floor height and world scale services of the movement step, and player-side debug and
// camera-buffer values.
#include "PR/gbi_types.h"
#include "game/player/tolvupdate.h" // the per-frame step the stage calls
#include "types.h"

struct StandTile;

extern s32 D_80036ABC; // player-side debug value; negative lets debug mode 59 pass the buttons
// The camera step's 440 x 330 buffer: 0 while off, else the console address of its buffer.
extern s32 resolution;
// The camera step draws into the 440 x 330 buffer while this is 1.
extern s32 cameraBufferToggle;

// The player pressed reload/use this frame.
s32 tolv_pressed_reload_activate(void);
Gfx_le* write_stan_tiles_in_yellow(Gfx_le* gdl);

// The floor height the player stands on at (x, z): the tank's when one is ridden, else the
// pending tile's while one is set, else the tile's.
f32 tolvviewYPositionRelated(StandTile* tile, f32 x, f32 z);
// The world scale of movement: changing it rescales the collision position's x and z.
void sub_GAME_7F089718(f32 scale);
f32 tolvviewGetWorldScale(void);
