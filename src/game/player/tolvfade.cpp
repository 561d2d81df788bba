// Stand-in for the screen tint and body fades: state and steps, no drawing.
#include "game/player/tolvfade.h"

#include "game/player/player.h"
#include "game/stage/lv.h"
#include "game/stage/standin_trace.h"

void currentPlayerSetFadeColour(s32 r, s32 g, s32 b, f32 frac) {
    player* p = g_CurrentPlayer;
    p->colourscreenred = r;
    p->colourscreengreen = g;
    p->colourscreenblue = b;
    p->colourscreenfrac = frac;
    p->colourfadetimemax60 = -1;
}

void currentPlayerSetFadeFrac(f32 maxfadetime, f32 frac) {
    player* p = g_CurrentPlayer;
    p->colourfadetime60 = 0;
    p->colourfadetimemax60 = maxfadetime;
    p->colourfadefracold = p->colourscreenfrac;
    p->colourfadefracnew = frac;
}

void currentPlayerAdjustFade(f32 maxfadetime, s32 r, s32 g, s32 b, f32 frac) {
    player* p = g_CurrentPlayer;
    p->colourfadetime60 = 0;
    p->colourfadetimemax60 = maxfadetime;
    p->colourfaderedold = p->colourscreenred;
    p->colourfadegreenold = p->colourscreengreen;
    p->colourfadeblueold = p->colourscreenblue;
    p->colourfaderednew = r;
    p->colourfadegreennew = g;
    p->colourfadebluenew = b;
    p->colourfadefracold = p->colourscreenfrac;
    p->colourfadefracnew = frac;
}

s32 currentPlayerIsFadeComplete(void) {
    return g_CurrentPlayer->colourfadetimemax60 < 0 ? 1 : 0;
}

void currentPlayerUpdateColourScreenProperties(void) {
    player* p = g_CurrentPlayer;
    if (p->colourfadetimemax60 < 0) {
        return;
    }
    p->colourfadetime60 += g_GlobalTimerDelta;
    if (p->colourfadetime60 < p->colourfadetimemax60) {
        const f32 f = p->colourfadetime60 / p->colourfadetimemax60;
        p->colourscreenfrac = p->colourfadefracold + (p->colourfadefracnew - p->colourfadefracold) * f;
    } else {
        p->colourscreenfrac = p->colourfadefracnew;
        p->colourfadetimemax60 = -1;
    }
}

void currentPlayerStartChrFade(f32 duration60, f32 targetfrac) {
    player* p = g_CurrentPlayer;
    p->tolvfadetime60 = 0;
    p->tolvfadetimemax60 = duration60;
    p->tolvfadefracnew = targetfrac;
}

void currentPlayerTickChrFade(void) {
    player* p = g_CurrentPlayer;
    if (p->tolvfadetimemax60 < 0) {
        return;
    }
    p->tolvfadetime60 += g_GlobalTimerDelta;
    if (p->tolvfadetime60 >= p->tolvfadetimemax60) {
        p->tolvfadefracold = p->tolvfadefracnew;
        p->tolvfadetimemax60 = -1;
    }
}

Gfx_le* currentPlayerDrawFade(Gfx_le* gdl) {
    standinNote("currentPlayerDrawFade");
    return gdl;
}
