#pragma once
// Stand-in for the player's stage start, movement, camera and heads-up display: each call is
// noted; the player stands still and nothing is drawn.
#include "PR/gbi_types.h"
#include "types.h"

extern s32 D_80036ABC; // player-side debug value; negative lets debug mode 59 pass the buttons
// The camera step's 440 x 330 buffer: 0 while off, else the console address of its buffer.
extern s32 resolution;
// The camera step draws into the 440 x 330 buffer while this is 1.
extern s32 cameraBufferToggle;

void init_player_TOLVdata_stats(void);
void init_player_TOLVdata(void);
void tolvviewLoadSetupIntroSection(void);
void tolvviewPlayerBeginLife(void);
void sets_a_bunch_of_TOLVdata_values_to_default(void);
// The weapon pair the current player held longest, (0, 0) when none.
void tolvinvGetWeaponOfChoice(s32* right, s32* left);

void tolvviewMovePlayerUpdateViewport(s8 stickx, s8 sticky, u16 buttons);
// The player pressed reload/use this frame.
s32 tolv_pressed_reload_activate(void);
Gfx_le* write_stan_tiles_in_yellow(Gfx_le* gdl);
Gfx_le* maybe_mp_interface(Gfx_le* gdl);

s32 tolvinvIsAliveWithFlag(void);
s32 tolvinvHasZorvicGun(void);
