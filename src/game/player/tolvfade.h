#pragma once
// Stand-in for the screen tint and body fades: the tint's colour and opacity and its running
// fade are kept and stepped so that callers can wait for a fade to end; nothing is drawn and
// the body fade only counts. The tint module replaces it.
#include "PR/gbi_types.h"
#include "types.h"

void currentPlayerSetFadeColour(s32 r, s32 g, s32 b, f32 frac);
// Starts a fade of the opacity to `frac` over `maxfadetime` ticks.
void currentPlayerSetFadeFrac(f32 maxfadetime, f32 frac);
// Starts a fade from the current tint to the colour and opacity over `maxfadetime` ticks.
void currentPlayerAdjustFade(f32 maxfadetime, s32 r, s32 g, s32 b, f32 frac);
// 1 when no colour fade runs.
s32 currentPlayerIsFadeComplete(void);
void currentPlayerUpdateColourScreenProperties(void);
void currentPlayerStartChrFade(f32 duration60, f32 targetfrac);
void currentPlayerTickChrFade(void);
// Stand-in: the tint's drawing is noted as "currentPlayerDrawFade"; nothing is drawn.
Gfx_le* currentPlayerDrawFade(Gfx_le* gdl);
