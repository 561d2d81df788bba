#pragma once
// The current player's full-screen tint (hit flash, death red, fades to and from black) and the
// fade of his third-person body's transparency: set, stepped once per frame, and the tint drawn
// as a rectangle over the player's view. Game thread only.
#include "PR/gbi_types.h"
#include "types.h"

// Sets the tint at once. Without the hit flash option a coloured tint turns black with no
// opacity; black keeps its opacity, so fades to black still darken.
void currentPlayerSetFadeColour(s32 r, s32 g, s32 b, f32 frac);
// Starts a fade of the opacity to `frac` over `maxfadetime` ticks, colour unchanged.
void currentPlayerSetFadeFrac(f32 maxfadetime, f32 frac);
// Starts a fade from the current tint to the colour and opacity over `maxfadetime` ticks.
void currentPlayerAdjustFade(f32 maxfadetime, s32 r, s32 g, s32 b, f32 frac);
// 1 when no colour fade runs.
s32 currentPlayerIsFadeComplete(void);
// One step of the running colour fade by the frame's ticks.
void currentPlayerUpdateColourScreenProperties(void);
// Starts a fade of the body's alpha from its present value to `targetfrac` (0..1) over
// `duration60` ticks; nothing without a body character.
void currentPlayerStartChrFade(f32 duration60, f32 targetfrac);
// One step of the body fade by the frame's ticks.
void currentPlayerTickChrFade(void);
// The tint over the current viewport (opaque black while the display resolution switches);
// nothing while the tint is clear.
Gfx_le* currentPlayerDrawFade(Gfx_le* gdl);
