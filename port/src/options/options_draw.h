#pragma once
// The options overlay's display list: the open panel, or while closed the FPS readout, the
// mission timer and the mod-drop notice. Built on the renderer's thread in one static list of
// overlay units (10.2 fixed point in the commands).
#include "PR/gbi_types.h"
#include "options/options_overlay_nav.h"
#include "options/options_text.h"
#include "types.h"

constexpr int kOverlayListCap = 16384;

struct OvColor {
    u8 r, g, b, a;
};

// The list for this frame, or null when nothing shows (renderer's thread).
const Gfx_le* optionsOverlayEmit(void);

// What a draw reads from outside the overlay; replaceable by tests.
struct OverlayDrawEnv {
    int hudScale;               // "Game.HudScale"
    int viW, viH;               // console video size
    float aspect;               // the renderer's native aspect
    unsigned long long nowMs;   // monotonic milliseconds
    unsigned long long nowUs;   // monotonic microseconds (readout windows)
    int pointerShown;           // "Input.CrosshairCursor" is on and the window has the mouse
    float pointerFx, pointerFy; // the pointer over the overlay, 0-1: the front end's cursor while a
                                // menu shows and no mission runs, else the mouse
};
typedef void (*OverlayDrawEnvSource)(OverlayDrawEnv* out);
void optionsOverlaySetDrawEnv(OverlayDrawEnvSource source);

// Draw primitives: each takes and returns the write position; a full list takes no more.
Gfx_le* fillRectC(Gfx_le* g, int x0, int y0, int x1, int y1, OvColor c);
Gfx_le* fillGradH3(Gfx_le* g, int x0, int y0, int x1, int y1, OvColor mid);
Gfx_le* drawShimmer(Gfx_le* g, int x0, int x1, int y0, int y1, int phaseMs, unsigned long long nowMs);
Gfx_le* aaPiece(Gfx_le* g, int x0, int y0, int x1, int y1, OvColor c, double coverage);
Gfx_le* drawTriDownAA(Gfx_le* g, double cx, int y, OvColor c);
// 78% body text and readout text; without a loaded font they draw nothing.
Gfx_le* drawBody(Gfx_le* g, int x, int y, const char* text, OvColor c);
Gfx_le* drawBodyOutlined(Gfx_le* g, int x, int y, const char* text, OvColor c, OvColor outline);
Gfx_le* drawText(Gfx_le* g, int x, int y, const char* text, OvColor c);
// Width of readout text (full size, small font; 5 a character without it).
int readoutWidth(const char* text);
// Measures every tip and hint against the narrowest panel and logs those too wide (once, at
// the first draw with a font).
void tipSelfCheck(void);

// Readout texts.
void overlayMissionTimeText(int ticks60, char* out, int n);
// One request's step of the FPS readout (frames counted over windows of half a second); its text.
const char* overlayFpsTextFor(unsigned long long nowUs, float presentedFps, int interpHz);
// Tests: a smaller list (0: the full one); also restarts the FPS window.
void optionsOverlayTestListCap(int cap);
// Commands the last emit needed (more than the cap on overflow).
int optionsOverlayLastCommandCount(void);
