// The options overlay's display list: panel, rows, scroll bar and hint box as translucent
// rectangles in overlay units, and the closed overlay's readouts.
#include "options/options_draw.h"

#include <SDL2/SDL_mouse.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/config.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/menu/menu.h"
#include "game/menu/text.h"
#include "game/player/mission_timer.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "gfx/lifecycle.h"
#include "input/input.h"
#include "mods/moddrop.h"
#include "mods/rommod.h"
#include "options/options_bind.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/testaids.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_publish.h"
#include "options/options_rows.h"
#include "options/watch_settings.h"
#include "video/video.h"

namespace {

// The fourth number is alpha. Inks at 255 are opaque, while the panel, frame and dim colours let
// the game's picture show through.
constexpr OvColor kBright{85, 255, 85, 255};
constexpr OvColor kDim{0, 111, 0, 175};
constexpr OvColor kBody{0, 47, 0, 200};
constexpr OvColor kFrame{0, 191, 0, 127};
constexpr OvColor kFrameBright{0, 255, 0, 127};
constexpr OvColor kVeil{0, 0, 0, 40};
constexpr OvColor kWhite{255, 255, 255, 255};
constexpr OvColor kTitle{255, 255, 0, 255};
constexpr OvColor kShadow{0, 0, 0, 255};
constexpr OvColor kOutline{0, 68, 0, 255};
constexpr OvColor kReadout{64, 255, 64, 255};
constexpr OvColor kNotice{255, 208, 64, 255};
constexpr OvColor kWarning{224, 176, 80, 255};
constexpr int kRowH = 14;

// G_RM_XLU_SURF in both cycles, G_CC_PRIMITIVE in both cycles.
constexpr u32 kRenderModeXlu = 0x00504240;
// put() and emitRaw() place an opcode in the top byte of a command's first word, which leaves 24
// bits for its other fields.
constexpr u8 kOpPipeSync = 0xE7;
constexpr u8 kOpEnd = 0xB8;
constexpr u8 kOpOtherModeL = 0xB9;
constexpr u8 kOpOtherModeH = 0xBA;
constexpr u8 kOpScissor = 0xED;
constexpr u8 kOpFillRect = 0xF6;
constexpr u8 kOpPrimColor = 0xFA;
constexpr u8 kOpCombine = 0xFC;
constexpr u8 kOpPlacement = 0x3A;
// The mask's clear bits are 4 to 6, and they cover the 48 (bits 4 and 5) that drawOpen sets on a
// wide screen and returns to 0 before it draws the pointer.
constexpr u32 kPlacementKeep = 0xFFFF8F;
constexpr u32 kPlacementCentred43 = 48;
// Text: the translucent anti-aliased surface and a combiner of primitive colour with the
// glyph's intensity as alpha (the 2D text preamble's own), and the 78% scale about the start.
constexpr u32 kRenderModeText = 0x005041C8;
// This word carries its own opcode, 0xFC, in the top byte. textCommands splits it into opcode and
// low 24 bits before writing it.
constexpr u32 kCombineTextW0 = 0xFCFF97FF;
constexpr u64 kCombineTextW1 = 0xFF2DFEFF;
constexpr u8 kOpTextScale = 0x46;
// A scale of 256 is full size, so 199 / 256 gives about 0.78. textCommands writes 256 after body
// text to return to full size.
constexpr u32 kBodyScale = 199;
// Commands one glyph can take (a texture load, its palette once, the rectangle), with room
// for the text's own state.
constexpr int kGlyphCommands = 16;
// Also the room that must be left before microcode_constructor may write its preamble in
// optionsOverlayEmit.
constexpr int kTextStateCommands = 32;

// Rebuilt from the start by each optionsOverlayEmit call that has something to show, and returned
// by pointer, so a list holds good until the next such call.
Gfx_le s_buf[kOverlayListCap];
// A text that does not fit is written here to count what it needed.
constexpr int kTextMax = 255;
// Sized for the longest text: 255 glyphs of 16 commands plus 32 for state, 4112 in all.
// drawPointer borrows it in the same way when the image does not fit.
Gfx_le s_scratch[kTextMax * kGlyphCommands + kTextStateCommands];
// put() stops here, two slots before the end of the list. optionsOverlayTestListCap moves it down
// to force an overflow.
Gfx_le* s_limit = s_buf + kOverlayListCap - 2; // the end commands always fit
// Once this is above zero, textCommands and drawPointer write nothing more to the list and just
// count. It must be reset before a new list is started.
int s_dropped = 0;                             // commands not written this frame
int s_lastCount = 0;

// Readout state.
char s_fpsText[16];
// Zero means that no counting window has begun; the next updateFps call then starts one.
unsigned long long s_fpsWindowUs = 0;
int s_fpsFrames = 0;
char s_missionTimeText[24];
// The default source of what a frame needs from outside. The pointer is given as fractions of the
// screen, which drawOpen multiplies by the overlay's size, so it does not depend on window or HUD
// scale.
void defaultEnv(OverlayDrawEnv* e) {
    e->hudScale = portHudScalePercent();
    // Drawn on the render thread: the game thread's video data is not read from here.
    s16 w = 0, h = 0;
    viGetSizeAnyThread(&w, &h);
    e->viW = w;
    e->viH = h;
    e->aspect = portNativeAspect();
    e->nowUs = sysGetMicroseconds();
    e->nowMs = e->nowUs / 1000;
    // Without SDL mouse focus the pointer is hidden, as the last known mouse position would be
    // stale.
    e->pointerShown = inputCrosshairCursorOn() && SDL_GetMouseFocus() != nullptr;
    e->pointerFx = 0;
    e->pointerFy = 0;
    if (!e->pointerShown) {
        return;
    }
    const s32 menu = current_menu.load(std::memory_order_relaxed);
    f32 fx = 0;
    f32 fy = 0;
    // In the front-end menus the published menu cursor takes the place of the mouse position, so
    // both pointers agree. During a stage, with no menu, or when no cursor is published, the mouse
    // position below is used.
    if (menu != MENU_INVALID && menu != MENU_RUN_STAGE && overlayPublishedFrontCursor(&fx, &fy)) {
        e->pointerFx = fx;
        e->pointerFy = fy;
        return;
    }
    int mx = 0;
    int my = 0;
    SDL_GetMouseState(&mx, &my);
    s32 rx = 0;
    s32 ry = 0;
    s32 rw = 0;
    s32 rh = 0;
    gfx_get_ui_screen_rect(&rx, &ry, &rw, &rh);
    // Measured from the corner of the UI rectangle. A mouse left of or above it gives a negative
    // fraction, and an empty rectangle gives 0 instead of a division by zero.
    e->pointerFx = rw > 0 ? static_cast<float>(mx - rx) / static_cast<float>(rw) : 0;
    e->pointerFy = rh > 0 ? static_cast<float>(my - ry) / static_cast<float>(rh) : 0;
}
// Called once per optionsOverlayEmit; optionsOverlaySetDrawEnv replaces it.
OverlayDrawEnvSource s_env = defaultEnv;

// Appends one command and returns the next free slot. At the limit it returns g unchanged and
// counts the loss, so callers can chain calls without testing for room. The mask on low24 keeps
// stray high bits out of the opcode.
Gfx_le* put(Gfx_le* g, u8 op, u32 low24, u64 w1) {
    if (g >= s_limit) {
        s_dropped++;
        return g;
    }
    g->w0 = static_cast<u64>(static_cast<u32>(op) << 24 | (low24 & 0xFFFFFFu));
    g->w1 = w1;
    return g + 1;
}

// A command written without the list's limit (callers have checked the room).
Gfx_le* emitRaw(Gfx_le* g, u8 op, u32 low24, u64 w1) {
    g->w0 = static_cast<u64>(static_cast<u32>(op) << 24 | (low24 & 0xFFFFFFu));
    g->w1 = w1;
    return g + 1;
}

// Rectangle coordinates are in quarter units and 12 bits wide. Clamping to 0-1023 gives at most
// 4092, so two of them pack into 24 bits without running into each other; 320 becomes 1280, and a
// negative value becomes 0.
u32 fx(int v) {
    return static_cast<u32>(std::clamp(v, 0, 1023) * 4);
}

u64 rgba(OvColor c) {
    return static_cast<u64>(static_cast<u32>(c.r) << 24 | static_cast<u32>(c.g) << 16 |
                            static_cast<u32>(c.b) << 8 | c.a);
}

// Rounds before clamping, so that a value slightly outside 0-255 lands on the nearest end and does
// not wrap.
u8 to8(double v) {
    return static_cast<u8>(std::clamp(std::lround(v), 0L, 255L));
}

// One text through the game's 2D text: body text (78%, about its start point) in the body
// font, else readout text at full size in the small font. A text that does not fit the list
// is written to the scratch list only to count the commands it needed.
Gfx_le* textCommands(Gfx_le* g, int x, int y, const char* text, OvColor c, bool body) {
    font* f = nullptr;
    fontchar* chars = nullptr;
    // While the needed font is not loaded, the text is left out without being counted as dropped,
    // so this does not raise the overflow message.
    if (body ? !overlayBodyFont(&f, &chars) : !(ptrFontBankGothic && ptrFontBankGothicChars)) {
        return g;
    }
    if (!body) {
        f = ptrFontBankGothic;
        chars = ptrFontBankGothicChars;
    }
    if (!text || !*text) {
        return g;
    }
    // Overlay text is plain: bytes that would start a two-byte glyph draw as '?'.
    char plain[kTextMax + 1];
    // Longer text is cut at 255 bytes, the length the scratch list is sized for. The replacement
    // works byte by byte, so a two-byte UTF-8 character shows as two question marks.
    int len = 0;
    for (; text[len] && len < kTextMax; len++) {
        const unsigned char ch = static_cast<unsigned char>(text[len]);
        plain[len] = ch >= 128 ? '?' : static_cast<char>(ch);
    }
    plain[len] = '\0';
    // textRender is given no limit, so the worst case is reserved beforehand: a 20-character text
    // needs 352 free slots even if it ends up using fewer. After a first drop no later text is
    // written, even a short one that would fit.
    const bool fits = s_dropped == 0 && g + len * kGlyphCommands + kTextStateCommands <= s_limit;
    Gfx_le* const out = fits ? g : s_scratch;
    Gfx_le* p = emitRaw(out, kOpOtherModeL, 3u << 8 | 29u, kRenderModeText);
    p = emitRaw(p, static_cast<u8>(kCombineTextW0 >> 24), kCombineTextW0, kCombineTextW1);
    if (body) {
        // The start point in quarter units, x in the high half and y in the low half: (10, 20)
        // gives 0x00280050. The masks keep a negative x or y inside its own 16 bits.
        const u64 anchor =
            static_cast<u64>((static_cast<u32>(x * 4) & 0xFFFF) << 16 | (static_cast<u32>(y * 4) & 0xFFFF));
        p = emitRaw(p, kOpTextScale, kBodyScale, anchor);
    }
    // textRender takes the position by pointer, so it works on copies.
    s32 px = x;
    s32 py = y;
    p = textRender(p, &px, &py, plain, chars, f, static_cast<u32>(rgba(c)), 4096, 4096, 0, 0);
    if (body) {
        // The scale stays in force until it is changed, so it is put back here; otherwise readout
        // text drawn later would shrink too.
        p = emitRaw(p, kOpTextScale, 256, 0);
    }
    if (!fits) {
        // The scratch commands are thrown away, but their number is kept so the overflow message
        // can report the list length that was needed.
        s_dropped += static_cast<int>(p - out);
        return g;
    }
    return p;
}

bool starts(const char* s, const char* p) {
    return strncmp(s, p, strlen(p)) == 0;
}

// The pulse of the highlighted label: (v, 255, v) with v 85-255-85 over 667 ms.
OvColor pulse(unsigned long long nowMs) {
    // A triangle wave eased at both ends. t folded at 333 is scaled to a = 0-1000, and s is the
    // smoothstep 3a² - 2a³ in thousandths. Half way, a = 500 gives s = 500 and v = 85 + 85 = 170.
    // The largest product, 1000000000, still fits a 32-bit long.
    const long t = static_cast<long>(nowMs % 667);
    const long a = std::min(t, 667 - t) * 1000 / 333;
    const long s = 2 * a * a * (1500 - a) / 1000000;
    const u8 v = static_cast<u8>(85 + s * 170 / 1000);
    return {v, 255, v, 255};
}

// A toggle is drawn as a box when its names are exactly Off and On, in either order. The third
// name must be empty, so a names table that begins with this pair needs a third entry for this
// test to read.
bool isCheckBox(const Row* r) {
    if (r->kind != ROW_TOGGLE || !r->names || !r->names[0] || !r->names[1]) {
        return false;
    }
    const bool onOff = strcmp(r->names[0], "Off") == 0 && strcmp(r->names[1], "On") == 0;
    const bool rev = strcmp(r->names[0], "On") == 0 && strcmp(r->names[1], "Off") == 0;
    return (onOff || rev) && !r->names[2][0];
}

// The wedge of a slider: columns rising from 1 to 8 units, value part in `ink`.
Gfx_le* drawWedge(Gfx_le* g, int x0, int x1, int y, double f, OvColor ink) {
    // Column height runs from just over 1 to just under 8 units on the baseline y + 8. The whole
    // part is solid, and the fraction becomes the alpha of one more unit on top. With a span of
    // 70, column 25 has h = 25.5 * 7 / 70 + 1 = 3.55: three solid units and a fourth at 55% of the
    // ink's alpha. The span must be above zero, which drawOpen ensures by asking for more than 7
    // units.
    const int span = x1 - x0;
    const double split = x0 + f * span;
    int runStart = x0;
    int runH = -1;
    int runA = -1;
    bool runInk = false;
    // Writes the columns gathered since runStart as one or two rectangles. A runH of -1 marks that
    // nothing is gathered yet, so the call made at the first column draws nothing.
    auto flush = [&](int end) {
        if (runH < 0) {
            return;
        }
        const OvColor c = runInk ? ink : kDim;
        g = fillRectC(g, runStart, y + 8 - runH, end, y + 8, c);
        if (runA > 5) {
            g = fillRectC(g, runStart, y + 7 - runH, end, y + 8 - runH,
                          {c.r, c.g, c.b, static_cast<u8>(runA)});
        }
    };
    for (int x = x0; x < x1; x++) {
        const double h = (x - x0 + 0.5) * 7 / span + 1;
        const int whole = static_cast<int>(h);
        const bool inInk = x < split;
        const int a = static_cast<int>((inInk ? ink.a : kDim.a) * (h - whole));
        // Neighbouring columns that look the same share one rectangle, which saves list space on
        // wide bars. A change of side at the split also ends the run, because the colour differs.
        if (whole != runH || a != runA || inInk != runInk) {
            flush(x);
            runStart = x;
            runH = whole;
            runA = a;
            runInk = inInk;
        }
    }
    // The loop flushes a run when the next one starts, so the last run has to be written here.
    flush(x1);
    return g;
}

// Draws the open drop-down list over the rows.
Gfx_le* drawDropDown(Gfx_le* g, const OvLayout& l, unsigned long long nowMs) {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    if (!ddGeom(l, &x0, &y0, &x1, &y1)) {
        return g;
    }
    const OptionsDropDown d = optionsDropDown();
    g = fillRectC(g, x0, y0, x1, y1, {0, 40, 0, 238});
    g = fillRectC(g, x0, y0, x1, y0 + 1, kFrameBright);
    g = fillRectC(g, x0, y1 - 1, x1, y1, kFrameBright);
    g = fillRectC(g, x0, y0 + 1, x0 + 1, y1 - 1, kFrameBright);
    g = fillRectC(g, x1 - 1, y0 + 1, x1, y1 - 1, kFrameBright);
    // At most nine entries of 14 units show at a time. d.top is the first one in view, d.sel gets
    // the pulsing outlined text, and d.cur gets the small square at its left.
    const int shown = std::min(d.n, 9);
    // The current entry may be scrolled out of view, in which case i falls outside 0 to shown - 1
    // and no square is drawn.
    const int i = d.cur - d.top;
    if (d.cur >= 0 && i >= 0 && i < shown) {
        g = fillRectC(g, x0 + 4, y0 + 6 + 14 * i, x0 + 8, y0 + 10 + 14 * i, kBright);
    }
    for (int k = 0; k < shown; k++) {
        const int e = d.top + k;
        if (e == d.sel) {
            g = drawBodyOutlined(g, x0 + 11, y0 + 2 + 14 * k, d.labels[e], pulse(nowMs), kOutline);
        } else {
            g = drawBody(g, x0 + 11, y0 + 2 + 14 * k, d.labels[e], kBright);
        }
    }
    // With 12 entries and 9 shown, the arrow is "v" while top is 0 to 2 and turns to "^" at top 3,
    // when the last entry is in view.
    if (d.n > shown) {
        // Inside the box's right edge, on its last entry.
        const char* arrow = d.top + shown < d.n ? "v" : "^";
        g = drawBody(g, x1 - bodyWidth(arrow) - 3, y1 - 12, arrow, kTitle);
    }
    return g;
}

// Hint lines by state: full and compact forms of both lines.
struct HintLines {
    const char* full[2];
    const char* compact[2];
};
// Indexed by the state number hintLine works out, so the order must match: 0 controller capture, 1
// key capture, 2 section list, 3 controller page, 4 key-binding page, 5 other pages. Names in
// braces are replaced by the input module's button names.
const HintLines kHint[] = {
    {{"Press a pad button, or hold {B} to bind {B}", "Tap {B}/Esc: Cancel   Hold {BACK}: Clear"},
     {"Press a button   Hold {B}: Bind {B}", "Tap {B}: Cancel   Hold {BACK}: Clear"}},
    {{"Press a key or mouse button (1-5)", "{B}/Esc: Cancel   Del: Clear"},
     {"Press key or mouse 1-5", "{B}: Cancel   Del: Clear"}},
    {{"{A}/Enter: Select", "{B}/Esc/F10: Close"}, {"{A}: Select", "{B}/Esc/F10: Close"}},
    {{"{A}/Enter: Bind   Left/Right: Slot   {Y}: Clear", "{B}/Esc: Back   F10: Close"},
     {"{A}: Bind   L/R: Slot   {Y}: Clear", "{B}: Back   F10: Close"}},
    {{"Keyboard and mouse only   Left/Right: Slot", "Enter: Bind   {B}/Esc: Back"},
     {"Keys/mouse only   L/R: Slot", "Enter: Bind   {B}: Back"}},
    {{"{A}/Enter: Select   Left/Right: Change", "{B}/Esc: Back   F10: Close"},
     {"{A}: Select   L/R: Change", "{B}: Back   F10: Close"}},
};

// The hint line for the overlay's state, expanded with the owner controller's button names;
// the compact form when the full one is wider than `room`, with the default family's names
// when even that is too wide.
void hintLine(int line, int room, char* out, int n) {
    // The captures are tested first because they run while a binding page is open; tested later,
    // the page's own hint would hide the capture's instructions. State 5 is what remains when no
    // test matches.
    int state = 5;
    if (optionsBindingPadCapture()) {
        state = 0;
    } else if (optionsBindingCaptureActive()) {
        state = 1;
    } else if (ov::s_section < 0) {
        state = 2;
    } else if (optionsRowIsPadPage(ov::s_section)) {
        state = 3;
    } else if (optionsRowIsBindingsPage(ov::s_section)) {
        state = 4;
    }
    inputPadHelpFmt(out, n, kHint[state].full[line]);
    if (bodyWidth(out) <= room) {
        return;
    }
    inputPadHelpFmt(out, n, kHint[state].compact[line]);
    if (bodyWidth(out) > room) {
        inputPadHelpFmtFam(out, n, kHint[state].compact[line], 0);
    }
}

// The game's crosshair image, 32 x 32 units tinted (255, 255, 255, 220), centred on (x, y),
// with the texture commands the game thread published.
Gfx_le* drawPointer(Gfx_le* g, int x, int y) {
    // Works on a local copy of the published image, so the command count and the sizes stay
    // consistent with each other while the list is written.
    OverlayPointerImage image;
    overlayPublishedPointer(&image);
    const Gfx_le* select = image.select;
    const int n = image.n;
    const int w = image.w;
    const int h = image.h;
    if (n == 0) {
        return g;
    }
    // The 6 are the commands written after the published ones: mode, combiner, colour and the
    // three of the rectangle. Adding a command below means raising this number, because emitRaw
    // does not check the limit.
    const int need = n + 6;
    const bool fits = s_dropped == 0 && s_limit - g >= need;
    Gfx_le* const out = fits ? g : s_scratch;
    Gfx_le* p = std::copy(select, select + n, out);
    p = emitRaw(p, kOpOtherModeH, 20u << 8 | 2u, 0); // 1-cycle: the image's first level
    // Colour and alpha: texel x primitive in both cycles.
    p = emitRaw(p, kOpCombine, 0x119623, 0xFF2FFFFF);
    p = emitRaw(p, kOpPrimColor, 0, rgba({255, 255, 255, 220}));
    // Cut at the overlay's top and left edges, the image's start moved to match (s10.5).
    const int ux0 = std::max(x - 16, 0);
    const int uy0 = std::max(y - 16, 0);
    // Units cut off times w / 32 texels per unit times 32 steps per texel comes to units times w.
    // With x = 10 the left edge would be at -6, so 6 units are cut; a 32-texel image then starts
    // at 192, which is texel 6.
    const u32 s0 = static_cast<u32>((ux0 - (x - 16)) * w);
    const u32 t0 = static_cast<u32>((uy0 - (y - 16)) * h);
    // A textured rectangle is spread over three commands: the corners here, then the start texel
    // and the steps. They must stay next to each other and in this order.
    p = emitRaw(p, 0xE4, fx(x + 16) << 12 | fx(y + 16), fx(ux0) << 12 | fx(uy0));
    p = emitRaw(p, 0xB4, 0, static_cast<u64>((s0 & 0xFFFF) << 16 | (t0 & 0xFFFF)));
    // The image's texels over the 32 units (s5.10 steps).
    const u32 dsdx = static_cast<u32>(w) * 1024 / 32;
    const u32 dtdy = static_cast<u32>(h) * 1024 / 32;
    p = emitRaw(p, 0xB3, 0, static_cast<u64>((dsdx & 0xFFFF) << 16 | (dtdy & 0xFFFF)));
    if (!fits) {
        s_dropped += static_cast<int>(p - out);
        return g;
    }
    return p;
}

// Draws the open overlay from back to front in a space of W by H units. It reads the shared state
// in ov, so the caller must hold the lock and must already have updated the visible rows and the
// scroll position.
Gfx_le* drawOpen(Gfx_le* g, const OverlayDrawEnv& env, int W, int H) {
    using namespace ov;
    OvLayout l{};
    overlayLayoutFor(W, H, &l);
    int barX0 = 0;
    int barX1 = 0;
    overlaySliderBar(l.left, l.right, l.valueR, &barX0, &barX1);

    // Veil, then the 4:3 placement on wider screens.
    g = fillRectC(g, 0, 0, W, H, kVeil);
    // The threshold is slightly above 4 / 3, so rounding on a true 4:3 screen does not turn the
    // placement on. The veil is drawn before it and therefore covers the full width.
    const bool wide = env.aspect > 1.3334f;
    if (wide) {
        g = put(g, kOpPlacement, kPlacementKeep, kPlacementCentred43);
    }
    // Title bar with its two moving highlights.
    g = fillGradH3(g, l.left - 2, l.top, l.right + 2, l.titleB, {0, 80, 0, 255});
    // The two highlights share one 2400 ms cycle. The lower one is 1200 ms ahead, so they stay
    // half a pass apart.
    g = drawShimmer(g, l.left - 2, l.right + 2, l.top, l.top + 1, 0, env.nowMs);
    g = drawShimmer(g, l.left - 2, l.right + 2, l.titleB - 1, l.titleB, 1200, env.nowMs);
    // Panel.
    g = fillRectC(g, l.left, l.titleB, l.right, l.titleB + 1, kFrame);
    g = fillRectC(g, l.left, l.titleB + 1, l.right, l.bottom, kBody);
    g = fillRectC(g, l.left, l.titleB + 1, l.left + 1, l.bottom, kFrame);
    g = fillRectC(g, l.right - 1, l.titleB + 1, l.right, l.bottom, kFrameBright);
    g = fillGradH3(g, l.left, l.bottom - 1, l.right, l.bottom, {0, 191, 0, 255});
    // Hint box.
    const int hintEnd = l.hintY + (s_section < 0 ? 24 : 48) + 2;
    g = fillRectC(g, l.left, l.bottom + 1, l.right, hintEnd, kBody);
    g = fillRectC(g, l.left, l.bottom + 1, l.left + 1, hintEnd, kFrame);
    g = fillRectC(g, l.right - 1, l.bottom + 1, l.right, hintEnd, kFrame);
    g = fillRectC(g, l.left, hintEnd - 1, l.right, hintEnd, kFrame);

    // Rows: shapes, then text.
    const int first = s_section < 0 ? 0 : 1;
    const int winEnd = l.contentY + l.maxRows * kRowH;
    // A row under an active mouse takes the highlight from the keyboard or controller selection.
    // The tip further down follows the same choice.
    const int hi = s_mouseActive && s_hover >= 0 ? s_hover : s_sel;
    const OvColor pulseInk = pulse(env.nowMs);
    const bool mixedScope = s_section >= 0 && optionsRowSectionMixedScope(s_section);
    char value[64];
    char label[64];
    char shown[64];
    for (int pass = 0; pass < 2; pass++) {
        for (int p = first; p < s_visN; p++) {
            // s_scrollF may be fractional while scrolling eases: row 5 at scroll 2.5 sits 35 units
            // below contentY. A row not wholly inside the window is skipped, so nothing has to be
            // clipped.
            const int y = l.contentY + static_cast<int>(std::lround((p - s_scrollF) * kRowH));
            if (y < l.contentY || y + kRowH > winEnd) {
                continue;
            }
            const int idx = s_visIdx[p];
            const Row* r = optionsRow(idx);
            const bool sep = starts(r->key, "__Sep");
            const bool bound = r->found != 0;
            // A row without a bound setting stays dim even when highlighted; its value is replaced
            // by "(n/a)" and it gets no slider or check box.
            const OvColor ink = !bound ? kDim : p == hi ? pulseInk : kBright;
            const bool check = bound && isCheckBox(r);
            optionsRowValueText(idx, value, sizeof value);
            const int w = bodyWidth(value);
            // With 7 units or less for the bar the row falls back to plain text, which also keeps
            // drawWedge from dividing by an empty span.
            const bool slider = bound && optionsRowIsSlider(idx) && barX1 - barX0 > 7;
            if (pass == 0) {
                if (sep) {
                    g = fillRectC(g, l.left + 8, y + 7, l.right - 8, y + 8, kDim);
                    continue;
                }
                // An 8 by 8 sample of the resulting colour, 6 units to the left of the value text.
                if (s_section >= 0 && strcmp(r->key, "Video.CrosshairColor") == 0) {
                    s32 cr = 0;
                    s32 cg = 0;
                    s32 cb = 0;
                    portCrosshairPreview(&cr, &cg, &cb);
                    g = fillRectC(g, l.valueR - w - 14, y + 3, l.valueR - w - 6, y + 11,
                                  {static_cast<u8>(cr), static_cast<u8>(cg), static_cast<u8>(cb), 255});
                }
                if (slider) {
                    const double f = optionsRowFraction(idx);
                    g = drawWedge(g, barX0, barX1, y, f, ink);
                    g = drawTriDownAA(g, barX0 + f * (barX1 - barX0) + 0.5, y + 9, kWhite);
                }
                if (optionsRowIsDropDown(idx)) {
                    g = drawTriDownAA(g, l.valueR - w - 10 + 2.5, y + 6, ink);
                }
                // A 9 by 9 outline with a 5 by 5 filling, leaving a gap of one unit. The filling
                // goes by the shown text "On" and not by the raw value, so toggles whose names are
                // in reverse order also draw correctly.
                if (check) {
                    g = fillRectC(g, l.valueR - 9, y + 2, l.valueR, y + 3, ink);
                    g = fillRectC(g, l.valueR - 9, y + 10, l.valueR, y + 11, ink);
                    g = fillRectC(g, l.valueR - 9, y + 3, l.valueR - 8, y + 10, ink);
                    g = fillRectC(g, l.valueR - 1, y + 3, l.valueR, y + 10, ink);
                    if (strcmp(value, "On") == 0) {
                        g = fillRectC(g, l.valueR - 7, y + 4, l.valueR - 2, y + 9, ink);
                    }
                }
                continue;
            }
            if (sep) {
                continue;
            }
            if (s_section < 0) {
                titleCase(r->label, label, sizeof label);
            } else {
                snprintf(label, sizeof label, "%s", r->label);
            }
            // The label must stop before whatever stands at its right: the check box, the start of
            // the slider, or the value text, each with a small gap.
            const int roomEnd = check    ? l.valueR - 14
                                : slider ? barX0 - 4
                                         : l.valueR - (bound ? w : bodyWidth("(n/a)")) - 8;
            fitLabel(label, roomEnd - l.labelX, shown, sizeof shown);
            if (p == hi) {
                g = drawBodyOutlined(g, l.labelX, y + 1, shown, ink, kOutline);
            } else {
                g = drawBody(g, l.labelX, y + 1, shown, ink);
            }
            // A row shows at most one tag, and the first match wins. The profile tag appears just
            // in sections that mix both kinds of row; where all rows share a scope, the label
            // space is kept free.
            const char* tag = nullptr;
            if (s_section >= 0 && optionsRowIsSaveScoped(idx) && mixedScope) {
                tag = "(per profile)";
            } else if (r->kind == ROW_MOD) {
                tag = rommodSwapTag();
            } else if (bound && optionsRowNeedsRestart(idx)) {
                tag = "(restart)";
            }
            if (tag) {
                const int tx = l.labelX + bodyWidth(shown) + 4;
                // A tag is shown whole or left out; unlike the label it is not shortened.
                if (tx + bodyWidth(tag) < roomEnd - 2) {
                    g = drawBody(g, tx, y + 1, tag, kDim);
                }
            }
            if (!bound) {
                g = drawBody(g, l.valueR - bodyWidth("(n/a)"), y + 1, "(n/a)", kDim);
            } else if (!check) {
                const bool armed = optionsResetArmedRow() == idx;
                g = drawBody(g, l.valueR - w, y + 1, value, armed ? kTitle : kBright);
            }
        }
        // Runs at the end of the shape pass, so row text is drawn over the bar. More rows than
        // maxRows also means that span is at least 1 for the division below.
        if (pass == 0 && l.maxRows < l.rows) {
            // Scroll bar: track and thumb.
            const int span = l.rows - l.maxRows;
            // The thumb's share of the track equals the share of rows in view, but at least 10
            // units. With listH 140, 10 of 20 rows shown and scrolled by 5, the thumb is 70 high
            // and starts 35 down.
            const int th = std::max(
                10, static_cast<int>(std::lround(static_cast<double>(l.listH) * l.maxRows / l.rows)));
            const double pos = std::clamp((s_scrollF - first) / span, 0.0, 1.0);
            const int off = static_cast<int>(std::lround((l.listH - th) * pos));
            g = fillRectC(g, l.right - 7, l.contentY, l.right - 4, winEnd, kDim);
            g = fillRectC(g, l.right - 7, l.contentY + off, l.right - 4, l.contentY + off + th, kBright);
        }
    }
    // Drawn after both row passes so that the list covers the rows beneath it.
    g = drawDropDown(g, l, env.nowMs);
    // Title and hints (text).
    char title[64];
    if (s_section < 0) {
        titleCase("PC Options", title, sizeof title);
    } else {
        char raw[64];
        optionsRowTitle(s_section, raw, sizeof raw);
        titleCase(raw, title, sizeof title);
    }
    g = drawBody(g, l.left + 9, l.top + 2, title, kShadow);
    g = drawBody(g, l.left + 8, l.top + 1, title, kTitle);
    // Checks all visible entries, including those scrolled out of view, so the profile name beside
    // the title does not come and go while scrolling.
    bool saveRows = false;
    for (int p = first; p < s_visN && s_section >= 0; p++) {
        saveRows |= optionsRowIsSaveScoped(s_visIdx[p]) != 0;
    }
    if (saveRows) {
        char profile[24];
        const int folder = watchSettingsActiveFolder();
        if (folder >= 0 && folder < 4) {
            snprintf(profile, sizeof profile, "(Profile %d)", folder + 1);
        } else {
            snprintf(profile, sizeof profile, "(no profile)");
        }
        g = drawBody(g, l.left + bodyWidth(title) + 14, l.top + 1, profile, kBright);
    }
    if (l.maxRows < l.rows) {
        const char* more = s_scroll > first ? "^ v" : "v";
        g = drawBody(g, l.right - 8 - bodyWidth(more), l.top + 1, more, kTitle);
    }
    const int unknown = s_section < 0 ? configUnknownKeyCount() : 0;
    if (unknown > 0) {
        char warn[80];
        snprintf(warn, sizeof warn, "%d unknown setting%s in the ini, see the log", unknown,
                 unknown > 1 ? "s" : "");
        g = drawBody(g, l.right - 8 - bodyWidth(warn), l.top + 1, warn, kWarning);
    }
    // The highlighted row's tip, in up to two lines above the hints.
    const bool capturing = optionsBindingCaptureActive() || optionsBindingPadCapture();
    const char* tip =
        s_section >= 0 && !capturing && hi >= first && hi < s_visN ? optionsRowHelp(s_visIdx[hi]) : nullptr;
    if (tip && *tip) {
        char lines[2][160];
        const int n = tipWrap(tip, l.right - l.left - 8, lines[0], lines[1], sizeof lines[0]);
        for (int k = 0; k < n; k++) {
            const int x = (l.left + l.right) / 2 - bodyWidth(lines[k]) / 2;
            g = drawBody(g, x + 1, l.hintY + 12 * k + 1, lines[k], kShadow);
            g = drawBody(g, x, l.hintY + 12 * k, lines[k], kBright);
        }
    }
    const int hy = s_section < 0 ? l.hintY : l.hintY + 24;
    for (int k = 0; k < 2; k++) {
        char h[96];
        hintLine(k, l.right - l.left - 8, h, sizeof h);
        const int x = (l.left + l.right) / 2 - bodyWidth(h) / 2;
        g = drawBody(g, x + 1, hy + 12 * k + 1, h, kShadow);
        g = drawBody(g, x, hy + 12 * k, h, kBright);
    }
    if (wide) {
        // Must come before the pointer and the end of the list, or the 4:3 placement would still
        // be in force for them.
        g = put(g, kOpPlacement, kPlacementKeep, 0);
    }
    // The pointer, with the placement off: it follows the pointer over the whole overlay.
    if (env.pointerShown && s_mouseActive) {
        g = drawPointer(g, static_cast<int>(std::lround(env.pointerFx * W)),
                        static_cast<int>(std::lround(env.pointerFy * H)));
    }
    return g;
}

// Call once per frame, since each call counts as one. The first call opens the window, and the
// text is refreshed about every half second: 30 frames in 500000 microseconds read as 60 FPS. With
// interpolation on, the presented rate passed in is shown instead of the count. Until the first
// window ends the text stays empty.
void updateFps(unsigned long long nowUs, float presentedFps, int interpHz) {
    if (s_fpsWindowUs == 0) {
        s_fpsWindowUs = nowUs;
        s_fpsFrames = 0;
        return;
    }
    s_fpsFrames++;
    const unsigned long long elapsed = nowUs - s_fpsWindowUs;
    if (elapsed > 499999) {
        const int fps = interpHz > 0 ? static_cast<int>(presentedFps + 0.5f)
                                     : static_cast<int>(s_fpsFrames * 1000000.0 / elapsed + 0.5);
        snprintf(s_fpsText, sizeof s_fpsText, "%d FPS", fps);
        s_fpsFrames = 0;
        s_fpsWindowUs = nowUs;
    }
}

// Whether "Video.DisplayFPS" is on, read through its row (found once: every frame asks).
bool fpsReadoutOn() {
    // The index is kept for the life of the process, so it relies on the row table keeping its
    // order.
    static const int row = optionsRowFind("Video.DisplayFPS");
    return optionsRowGetValue(row) == 1;
}

// "Game.MissionTimer", read through its row like the FPS switch.
bool missionTimerOn() {
    static const int row = optionsRowFind("Game.MissionTimer");
    return optionsRowGetValue(row) == 1;
}

// The mission time while a stage runs or no menu shows; else empty.
void updateMissionTime() {
    // Called while the overlay is closed. Clearing the text is what hides the readout, because
    // optionsOverlayEmit tests the first character.
    const s32 menu = current_menu.load(std::memory_order_relaxed);
    if (missionTimerOn() && (menu == MENU_INVALID || menu == MENU_RUN_STAGE)) {
        overlayMissionTimeText(overlayPublishedMissionTicks(), s_missionTimeText, sizeof s_missionTimeText);
    } else {
        s_missionTimeText[0] = '\0';
    }
}

} // namespace

// A check of the texts that just writes to the log. It measures tips and both forms of the hints
// against fixed widths, so an over-long text is noticed without opening each page. It needs the
// body font for its measurements.
void tipSelfCheck(void) {
    constexpr int kTipBudget = 189;  // the panel's text width at HUD 150
    constexpr int kFullBudget = 296; // at HUD 100
    int tips = 0;
    int over = 0;
    for (int i = 0; i < optionsRowCount(); i++) {
        const char* tip = optionsRowHelp(i);
        if (!tip || !*tip) {
            continue;
        }
        tips++;
        char a[160];
        char b[160];
        bool cut = false;
        tipWrap(tip, kTipBudget, a, b, sizeof a, &cut);
        if (cut) {
            over++;
            sysLogPrintf(LOG_WARNING, "optionsoverlay: tip %s needs more than 2 lines at HUD 150 (budget %d)",
                         optionsRow(i)->key, kTipBudget);
        }
    }
    sysLogPrintf(LOG_INFO, "optionsoverlay: tip wrap check: %d tips, %d over 2 lines at HUD 150", tips, over);
    int lines = 0;
    int hintsOver = 0;
    // k counts lines, two per state: k / 2 picks the state and k % 2 the line. Family 0 is the one
    // hintLine falls back to last, so its compact form has no narrower replacement.
    for (int k = 0; k < static_cast<int>(sizeof kHint / sizeof kHint[0]) * 2; k++) {
        const HintLines& h = kHint[k / 2];
        char out[128];
        lines++;
        inputPadHelpFmtFam(out, sizeof out, h.full[k % 2], 0);
        if (bodyWidth(out) > kFullBudget) {
            hintsOver++;
            sysLogPrintf(LOG_WARNING, "optionsoverlay: hint %d full form too wide at HUD 100 (%d > %d): %s",
                         k, bodyWidth(out), kFullBudget, out);
        }
        inputPadHelpFmtFam(out, sizeof out, h.compact[k % 2], 0);
        if (bodyWidth(out) > kTipBudget) {
            hintsOver++;
            sysLogPrintf(LOG_WARNING,
                         "optionsoverlay: hint %d compact form too wide at HUD 150 (%d > %d): %s", k,
                         bodyWidth(out), kTipBudget, out);
        }
    }
    sysLogPrintf(LOG_INFO, "optionsoverlay: hint check: %d lines, %d over budget", lines, hintsOver);
}

// Passing null restores the default source.
void optionsOverlaySetDrawEnv(OverlayDrawEnvSource source) {
    s_env = source ? source : defaultEnv;
}

// Each rectangle sets its own mode, combiner and colour, because text drawn in between leaves
// others behind. Room for all four commands is tested first, so a rectangle is not left half
// written. An empty or reversed rectangle draws nothing and does not count as dropped.
Gfx_le* fillRectC(Gfx_le* g, int x0, int y0, int x1, int y1, OvColor c) {
    if (x1 <= x0 || y1 <= y0) {
        return g;
    }
    if (g + 4 > s_limit) {
        s_dropped += 4;
        return g;
    }
    g = put(g, kOpOtherModeL, 3u << 8 | 29u, kRenderModeXlu);
    // Colour d = primitive (3), alpha d = primitive (3); a, b, c 0 in both cycles.
    g = put(g, kOpCombine, 0, 3u << 15 | 3u << 9 | 3u << 6 | 3u);
    g = put(g, kOpPrimColor, 0, rgba(c));
    return put(g, kOpFillRect, fx(x1) << 12 | fx(y1), fx(x0) << 12 | fx(y0));
}

// Approximates a gradient with strips of about 6 units, at most 64, running from (0, 191, 0)
// through mid to (0, 255, 0). u is the strip's centre on a scale of 0 to 2 with mid at 1: a width
// of 60 gives 10 strips, from u = 0.1 to 1.9. The alpha is 127 throughout; mid's own is not used.
Gfx_le* fillGradH3(Gfx_le* g, int x0, int y0, int x1, int y1, OvColor mid) {
    const int width = x1 - x0;
    if (width <= 0) {
        return g;
    }
    const int n = width >= 385 ? 64 : std::min(64, (width + 5) / 6);
    for (int k = 0; k < n; k++) {
        const double u = (4.0 * k + 2) / (2.0 * n);
        OvColor c{0, 0, 0, 127};
        if (u < 1) {
            c.r = to8(mid.r * u);
            c.g = to8(191 + (mid.g - 191) * u);
            c.b = to8(mid.b * u);
        } else {
            const double t = u - 1;
            c.r = to8(mid.r * (1 - t));
            c.g = to8(mid.g + (255 - mid.g) * t);
            c.b = to8(mid.b * (1 - t));
        }
        // Both edges come from the same formula, so one strip ends exactly where the next begins.
        // An overlap of translucent strips would show as a line.
        g = fillRectC(g, x0 + width * k / n, y0, x0 + width * (k + 1) / n, y1, c);
    }
    return g;
}

// A band of ten 4-unit pieces, brightest in the middle, crosses from fully left of x0 to x1 in
// 2400 ms. From 10 to 210, half way through the cycle, it starts at -30 + 120 = 90. Pieces are cut
// to x0-x1, and those outside become empty rectangles that fillRectC ignores.
Gfx_le* drawShimmer(Gfx_le* g, int x0, int x1, int y0, int y1, int phaseMs, unsigned long long nowMs) {
    static const u8 kAlpha[10] = {24, 46, 68, 90, 112, 112, 90, 68, 46, 24};
    const double t = static_cast<double>((nowMs + static_cast<unsigned long long>(phaseMs)) % 2400) / 2400;
    const int start = x0 - 40 + static_cast<int>(t * (x1 - x0 + 40));
    for (int k = 0; k < 10; k++) {
        const int a = std::max(start + 4 * k, x0);
        const int b = std::min(start + 4 * k + 4, x1);
        g = fillRectC(g, a, y0, b, y1, {200, 255, 200, kAlpha[k]});
    }
    return g;
}

// Turns coverage into alpha. Pieces with an alpha of 5 or less would hardly be seen, so they are
// not given list space.
Gfx_le* aaPiece(Gfx_le* g, int x0, int y0, int x1, int y1, OvColor c, double coverage) {
    const double a = c.a * std::clamp(coverage, 0.0, 1.0);
    if (a <= 5) {
        return g;
    }
    return fillRectC(g, x0, y0, x1, y1, {c.r, c.g, c.b, to8(a)});
}

Gfx_le* drawTriDownAA(Gfx_le* g, double cx, int y, OvColor c) {
    // Three rows narrowing from 6 units to a point; each unit cell's coverage is the mean over
    // four sub-rows, and equal neighbours share one rectangle.
    const int xa = static_cast<int>(std::floor(cx - 3));
    const int xb = static_cast<int>(std::ceil(cx + 3));
    for (int row = 0; row < 3; row++) {
        int runStart = xa;
        double runCov = -1;
        // Runs one step past the last cell: at x == xb nothing is measured, and the step just
        // writes the run still open.
        for (int x = xa; x <= xb; x++) {
            double cov = 0;
            if (x < xb) {
                for (int s = 0; s < 4; s++) {
                    // The half width at the middle of a sub-row. In the top row the four values
                    // are 2.875, 2.625, 2.375 and 2.125; with cx = 10 the cell from 7 to 8 is then
                    // covered by 0.875, 0.625, 0.375 and 0.125, a mean of 0.5.
                    const double hw = 3 - (row + (s + 0.5) / 4);
                    const double lo = std::max<double>(x, cx - hw);
                    const double hi = std::min<double>(x + 1, cx + hw);
                    cov += std::max(0.0, hi - lo) / 4;
                }
                // Rounding to 64ths makes cells that differ by floating-point noise compare equal,
                // so they can share a rectangle.
                cov = std::round(cov * 64) / 64;
            }
            if (x == xb || cov != runCov) {
                if (runCov > 0) {
                    g = aaPiece(g, runStart, y + row, x, y + row + 1, c, runCov);
                }
                runStart = x;
                runCov = cov;
            }
        }
    }
    return g;
}

Gfx_le* drawBody(Gfx_le* g, int x, int y, const char* text, OvColor c) {
    return textCommands(g, x, y, text, c, true);
}

// The outline is the same text drawn four times, one unit off in each direction, and the real text
// goes last to lie on top. This costs five texts' worth of commands, so it is kept for highlighted
// entries.
Gfx_le* drawBodyOutlined(Gfx_le* g, int x, int y, const char* text, OvColor c, OvColor outline) {
    g = drawBody(g, x - 1, y, text, outline);
    g = drawBody(g, x + 1, y, text, outline);
    g = drawBody(g, x, y - 1, text, outline);
    g = drawBody(g, x, y + 1, text, outline);
    return drawBody(g, x, y, text, c);
}

Gfx_le* drawText(Gfx_le* g, int x, int y, const char* text, OvColor c) {
    return textCommands(g, x, y, text, c, false);
}

// Before the small font is loaded the width is estimated at 5 units per character. A null text has
// width 0.
int readoutWidth(const char* text) {
    if (!ptrFontBankGothic || !ptrFontBankGothicChars || !text) {
        return 5 * static_cast<int>(text ? strlen(text) : 0);
    }
    s32 h = 0;
    s32 w = 0;
    textMeasure(&h, &w, text, ptrFontBankGothicChars, ptrFontBankGothic, 0);
    return w;
}

// t is in ticks of 1/60 second, and negative times show as zero. 7530 ticks are 125 seconds, "TIME
// 2:05"; from 216000 ticks, one hour, the hours are added, so 219660 gives "TIME 1:01:01".
void overlayMissionTimeText(int t, char* out, int n) {
    if (t < -59) {
        t = 0;
    }
    t = std::max(t, 0);
    const int secs = t / 60;
    if (t >= 216000) {
        snprintf(out, n, "TIME %d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
    } else {
        snprintf(out, n, "TIME %d:%02d", secs / 60, secs % 60);
    }
}

// Shares its window with the drawn readout, so a call here also counts as a frame.
const char* overlayFpsTextFor(unsigned long long nowUs, float presentedFps, int interpHz) {
    updateFps(nowUs, presentedFps, interpHz);
    return s_fpsText;
}

// Accepts 3 up to one below the full size; any other value restores the full list. Two slots stay
// reserved for the end commands. The FPS state is cleared as well, so a test starts from an empty
// readout.
void optionsOverlayTestListCap(int cap) {
    s_limit = s_buf + (cap > 2 && cap < kOverlayListCap ? cap : kOverlayListCap) - 2;
    s_fpsWindowUs = 0;
    s_fpsFrames = 0;
    s_fpsText[0] = '\0';
}

// Includes the two end commands and the commands that were dropped, so it can exceed the list's
// size. It is 0 after a frame that had nothing to show.
int optionsOverlayLastCommandCount(void) {
    return s_lastCount;
}

// Builds one frame's list, or returns null when the overlay is closed and there is no readout. The
// caller gets a pointer to the shared buffer and does not own it.
const Gfx_le* optionsOverlayEmit(void) {
    overlayInit();
    static bool checked = false;
    font* f = nullptr;
    fontchar* chars = nullptr;
    // The check waits for the first frame on which the body font is available, then runs once.
    if (!checked && overlayBodyFont(&f, &chars)) {
        checked = true;
        tipSelfCheck();
    }
    optionsOverlayAtFrame();
    OverlayDrawEnv env{};
    s_env(&env);
    // Counted on every frame, shown or not, so that the readout has a current value as soon as it
    // is switched on.
    updateFps(env.nowUs, videoGetFPS(), videoInterpHz());
    const int hud = std::clamp(env.hudScale, 75, 150);
    // The scale is relative to a 320-unit screen: HUD 100 at a video width of 640 gives 2.0. A
    // width below 1 counts as 320.
    gfx_set_overlay_scale(hud / 100.0f * (env.viW >= 1 ? env.viW : 320) / 320.0f);
    int W = 0;
    int H = 0;
    overlaySizeFor(hud, env.viW, env.viH, &W, &H);

    // Held while the list is built, so rows, selection and scroll cannot change between the passes
    // under this lock. Both ways out below must release it.
    ov::ovLock();
    const bool open = ov::s_open.load() != 0;
    if (open) {
        // drawOpen reads the visible rows and both scroll values, so they are brought up to date
        // first.
        overlayUpdateVisible();
        overlayUpdateScroll();
        overlayEaseScroll();
    }
    char notice[112] = {0};
    if (!open) {
        moddropNoticeText(notice, sizeof notice);
        updateMissionTime();
    }
    const bool fpsShown = !open && fpsReadoutOn() && s_fpsText[0];
    const bool readouts = fpsShown || s_missionTimeText[0] || notice[0];
    if (!open && !readouts) {
        ov::ovUnlock();
        s_lastCount = 0;
        return nullptr;
    }
    // Must be zero before the first text, since textCommands refuses to write to the list after a
    // drop.
    s_dropped = 0;
    // Text is tested against the overlay's own screen (in the units of 78% text), not the
    // game's video size, which belongs to the game thread.
    viSetThreadScreenSize(static_cast<s16>(std::max(env.viW, W * 256 / 199 + 1)),
                          static_cast<s16>(std::max(env.viH, H * 256 / 199 + 1)));
    Gfx_le* g = s_buf;
    g = put(g, kOpPipeSync, 0, 0);
    g = put(g, kOpOtherModeH, 20u << 8 | 2u, 0); // 1-cycle
    const int viW = env.viW > 0 ? env.viW : 320;
    const int viH = env.viH > 0 ? env.viH : 240;
    g = put(g, kOpScissor, 0, fx(viW) << 12 | fx(viH));
    // microcode_constructor writes without regard to s_limit, so it is called just when enough
    // slots are left.
    if (s_limit - g > kTextStateCommands) {
        g = microcode_constructor(g);
    }
    if (open) {
        g = drawOpen(g, env, W, H);
    } else {
        // The FPS readout takes the top right corner. The mission time sits below it at 22, or
        // moves up to 6 when the FPS readout is off; the notice has the left side to itself.
        int y = 6;
        if (fpsShown) {
            g = drawText(g, W - 6 - readoutWidth(s_fpsText), y, s_fpsText, kReadout);
            y = 22;
        }
        if (s_missionTimeText[0]) {
            g = drawText(g, W - 6 - readoutWidth(s_missionTimeText), y, s_missionTimeText, kReadout);
        }
        if (notice[0]) {
            g = drawText(g, 6, 6, notice, kNotice);
        }
    }
    // Withdraws the size set for this thread above, so that it does not affect later text on the
    // same thread.
    viSetThreadScreenSize(0, 0);
    ov::ovUnlock();
    // The end always fits: the writer keeps two commands back.
    Gfx_le* end = g;
    // Written directly and not through put(), which would refuse them when the list is full.
    end->w0 = static_cast<u64>(kOpPipeSync) << 24;
    end->w1 = 0;
    end++;
    end->w0 = static_cast<u64>(kOpEnd) << 24;
    end->w1 = 0;
    end++;
    // What was written plus what was dropped, which is the length the list would have needed.
    // After an overflow the shortened list is still closed properly and returned.
    s_lastCount = static_cast<int>(end - s_buf) + s_dropped;
    if (s_dropped > 0) {
        sysLogPrintf(LOG_ERROR, "optionsoverlay: DL overflow (%d)", s_lastCount);
    }
    return s_buf;
}
