// The current player's screen tint and body fade.
#include "game/player/tolvfade.h"

#include "core/vi.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "video/video.h"

namespace {

// ---- display-list words ----
constexpr u32 kPipeSync = 0xE7000000;
constexpr u32 kOtherModeH = 0xBA000000;
// Covers the low mode word from bit 3 up, 29 bits; the three bits below keep their values.
constexpr u32 kRenderMode = 0xB9000000 | 3 << 8 | 29;
constexpr u32 kModeXlu = 0x00504240;       // translucent surface: colour in over memory by alpha
constexpr u32 kCombinePrimW0 = 0xFCFFFFFF; // colour and alpha from the primitive colour
constexpr u32 kCombinePrimW1 = 0xFFFDF6FB;
constexpr u32 kPrimColor = 0xFA000000;
constexpr u32 kFillRect = 0xF6000000;

// Writes one command and returns the slot after it. The caller must carry on with that pointer and
// have room, thirteen commands for rectangle().
Gfx_le* put(Gfx_le* g, u32 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

Gfx_le* otherModeH(Gfx_le* g, u32 shift, u32 len, u32 bits) {
    return put(g, kOtherModeH | shift << 8 | len, bits);
}

Gfx_le* fillRect(Gfx_le* g, s32 ulx, s32 uly, s32 lrx, s32 lry) {
    // Coordinates are 10 bits with two fraction bits below them: 320 becomes 1280. The mask cuts
    // larger values, so 1024 would turn into 0. The lower right corner goes in the first word, the
    // upper left in the second.
    auto f = [](s32 v) { return (static_cast<u32>(v) & 0x3FF) << 2; };
    return put(g, kFillRect | f(lrx) << 12 | f(lry), f(ulx) << 12 | f(uly));
}

s32 channel(s32 v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

Gfx_le* rectangle(Gfx_le* g, u32 rgba) {
    const s32 left = viGetViewLeft();
    const s32 top = viGetViewTop();
    g = put(g, kPipeSync, 0);
    g = otherModeH(g, 20, 2, 0); // one cycle
    g = otherModeH(g, 12, 2, 0); // point sampling
    g = otherModeH(g, 19, 1, 0); // no perspective
    g = otherModeH(g, 16, 1, 0); // no LOD
    g = put(g, kRenderMode, kModeXlu);
    g = put(g, kCombinePrimW0, kCombinePrimW1);
    g = put(g, kPrimColor, rgba);
    g = fillRect(g, left, top, left + viGetViewWidth(), top + viGetViewHeight());
    g = put(g, kPipeSync, 0);
    // Filter, perspective and LOD are put back for the drawing that follows; cycle type, render
    // mode and combiner stay as set above.
    g = otherModeH(g, 12, 2, 0x2000);     // bilinear
    g = otherModeH(g, 19, 1, 0x80000);    // perspective
    return otherModeH(g, 16, 1, 0x10000); // LOD
}

} // namespace

void currentPlayerSetFadeColour(s32 r, s32 g, s32 b, f32 frac) {
    player* p = g_CurrentPlayer;
    if (portNoHitFlash()) {
        if (r != 0 || g != 0 || b != 0) {
            frac = 0;
        }
        r = g = b = 0;
    }
    // A fade that is still running overwrites these four on its next step.
    p->colourscreenred = r;
    p->colourscreengreen = g;
    p->colourscreenblue = b;
    p->colourscreenfrac = frac;
}

void currentPlayerSetFadeFrac(f32 maxfadetime, f32 frac) {
    player* p = g_CurrentPlayer;
    currentPlayerAdjustFade(maxfadetime, p->colourscreenred, p->colourscreengreen, p->colourscreenblue, frac);
}

// The old values are the tint on screen, so a fade begun in the middle of another carries on
// without a jump. A maxfadetime of 0 reaches the target on the next step; a negative one counts as
// no fade.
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
        // The cast drops the fraction: 255 to 0 at f = 0.25 gives 255 - 63 = 192.
        auto mix = [f](s32 from, s32 to) { return from + static_cast<s32>(static_cast<f32>(to - from) * f); };
        p->colourscreenfrac = p->colourfadefracold + (p->colourfadefracnew - p->colourfadefracold) * f;
        p->colourscreenred = mix(p->colourfaderedold, p->colourfaderednew);
        p->colourscreengreen = mix(p->colourfadegreenold, p->colourfadegreennew);
        p->colourscreenblue = mix(p->colourfadeblueold, p->colourfadebluenew);
    } else {
        // The last step writes the exact targets, and -1 then marks the fade as done, which is
        // what currentPlayerIsFadeComplete tests.
        p->colourscreenfrac = p->colourfadefracnew;
        p->colourscreenred = p->colourfaderednew;
        p->colourscreengreen = p->colourfadegreennew;
        p->colourscreenblue = p->colourfadebluenew;
        p->colourfadetimemax60 = -1;
    }
}

namespace {
ChrRecord* bodyChr() {
    const player* p = g_CurrentPlayer;
    return p->prop ? p->prop->chr : nullptr;
}
} // namespace

void currentPlayerStartChrFade(f32 duration60, f32 targetfrac) {
    player* p = g_CurrentPlayer;
    const ChrRecord* chr = bodyChr();
    if (!chr) {
        return;
    }
    p->tolvfadetime60 = 0;
    p->tolvfadetimemax60 = duration60;
    p->tolvfadefracold = static_cast<f32>(chr->fadealpha) / 255.0f;
    p->tolvfadefracnew = targetfrac;
}

void currentPlayerTickChrFade(void) {
    player* p = g_CurrentPlayer;
    if (p->tolvfadetimemax60 < 0) {
        return;
    }
    p->tolvfadetime60 += g_GlobalTimerDelta;
    f32 value = p->tolvfadefracnew;
    if (p->tolvfadetime60 < p->tolvfadetimemax60) {
        value = p->tolvfadefracold +
                (p->tolvfadefracnew - p->tolvfadefracold) * p->tolvfadetime60 / p->tolvfadetimemax60;
    } else {
        p->tolvfadetimemax60 = -1;
    }
    // The body is looked up at each step: without one the time still runs out, only nothing is
    // written. Halfway from 0 to 1 the value 0.5 is stored as 127.
    if (ChrRecord* chr = bodyChr()) {
        const f32 a = value * 255.0f;
        chr->fadealpha = static_cast<u8>(a <= 0 ? 0 : (a >= 255 ? 255 : static_cast<s32>(a)));
    }
}

Gfx_le* currentPlayerDrawFade(Gfx_le* gdl) {
    const player* p = g_CurrentPlayer;
    // Tested before the null check, so the black cover is drawn even without a current player.
    if (cameraFrameCounter1 != 0 || cameraFrameCounter2 != 0) {
        return rectangle(gdl, 0x000000FF);
    }
    // Written so that NaN also counts as clear.
    if (!p || !(p->colourscreenfrac > 0)) {
        return gdl;
    }
    const f32 frac = p->colourscreenfrac > 1 ? 1.0f : p->colourscreenfrac;
    // White at half opacity packs to 0xFFFFFF7F. frac was cut to 1 above because a larger one
    // would spill out of the alpha byte into blue.
    const u32 rgba = static_cast<u32>(channel(p->colourscreenred)) << 24 |
                     static_cast<u32>(channel(p->colourscreengreen)) << 16 |
                     static_cast<u32>(channel(p->colourscreenblue)) << 8 | static_cast<u32>(frac * 255.0f);
    return rectangle(gdl, rgba);
}
