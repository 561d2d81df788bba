#pragma once
// The one seam through which the overlay samples keyboard, controller and mouse levels, and a
// reset for tests.

struct OverlayLevels {
    int up, down, left, right, accept; // arrows, keypad, D-pad, stick; Return, keypad Enter, A, X
    int back;                          // controller B or Backspace
    int padStart, padY, del;
    int enter; // Return or keypad Enter alone
    int lmb, rmb;
    int mouseX, mouseY;       // window pixels
    int uiX, uiY, uiW, uiH;   // the renderer's user-interface rectangle
    float aspect;             // the renderer's native aspect
    int hudScale;             // "Game.HudScale"
    int viW, viH;             // console video size; 0: the current one
    unsigned long long nowMs; // monotonic milliseconds
};
typedef void (*OverlayLevelSource)(OverlayLevels* out);

// Replaces the sampler (null: keyboard, owner controller and mouse through SDL).
void optionsOverlaySetLevelSource(OverlayLevelSource source);
// The pointer mapped into overlay units.
void overlayMapPointer(const OverlayLevels* lv, double* x, double* y);
// Closed, root page, nothing remembered, seat 0, edge state cleared.
void optionsOverlayTestReset(void);

// The start-up test request: open the overlay (2-7: root header value - 2), then open the
// `section` header, select its last row (`selectBack` set), select a row and open its list
// (`dropdown`), select a row (`select`); keys not shown are passed over.
struct OverlayTestRequest {
    const char* section;
    const char* selectBack;
    const char* dropdown;
    const char* select;
};
void overlayApplyTestRequest(int value, const OverlayTestRequest& req);
