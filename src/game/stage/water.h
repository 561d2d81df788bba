#pragma once
// The animated water texture effect: two texture tiles scrolling against each other and
// blended by a pulsing factor, for the room textures 1508 and 1511 and the sky's water plane.
// The phases advance once a logic tick; the two fragment lists are patched in place. Game
// thread only.
#include "PR/gbi_types.h"
#include "types.h"

constexpr s32 kWaterListCommands = 13;
constexpr s32 kWaterInlineCommands = 12;

extern f32 g_WaterScroll1;                                   // [0, 256)
extern f32 g_WaterScroll2;                                   // [0, 256)
extern f32 g_WaterPulsePhase;                                // [0, 6.28318)
extern Gfx_le MipMap2C_Something_Setup[kWaterListCommands];  // texture 1508
extern Gfx_le MipMap2C_Something2_Setup[kWaterListCommands]; // texture 1511

// Advances the phases by this frame's time and patches both lists.
void sub_GAME_7F092E50(void);
// With `call` non-zero, a call of the 1508 (1511) list; with 0, the fragment written inline.
// Returns the new end.
Gfx_le* sub_GAME_7F09343C(Gfx_le* gdl, s32 call);
Gfx_le* sub_GAME_7F09365C(Gfx_le* gdl, s32 call);
