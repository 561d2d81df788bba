#pragma once
// The overlay's page navigation, scroll window and geometry, for its own modules and tests.
// Callers hold the overlay lock (ov::ovLock).

struct OvLayout {
    int left, right, top, titleB, contentY, bottom, hintY, labelX, valueR, maxRows;
    int listH; // height of the row window in use
    int rows;  // rows after a section's header (the whole list on the root page)
};

void overlayOpenHeader(int hdr);
void overlayOpenLink(int row);
void overlayBackOne(void);
// The next non-separator position from `pos` by `dir`, or `pos`; no wrap-around.
int overlayStepSel(int pos, int dir);
void overlayUpdateScroll(void);
void overlayScrollTo(int target);
// One draw's step of the drawn scroll position toward the scroll window (a jump after a snap).
void overlayEaseScroll(void);

// The overlay's size in its units for a HUD scale and console video size.
void overlaySizeFor(int hud, int viW, int viH, int* w, int* h);
void overlaySize(int* w, int* h);
int overlayMaxRows(void);
// The layout of the open page for an overlay size.
void overlayLayoutFor(int w, int h, OvLayout* l);
// The open drop-down list's box in overlay units; false when closed or its row is not in view.
bool ddGeom(const OvLayout& l, int* x0, int* y0, int* x1, int* y1);
// The slider bar of the open page for its panel (wide slider labels shorten it).
void overlaySliderBar(int left, int right, int valueR, int* barX0, int* barX1);
// Sets a slider from an overlay x position against the open page's bar (no commit).
void sliderSetFromX(int row, double x);
// The pointer hit test of the open page at every scroll position: rows hit themselves at
// their band's top + 1 and bottom - 1, a point left of the panel hits nothing. The failures.
int overlayHitCheck(void);
