#pragma once
// The clip probe (QF_QOLGRATE): draws whose scissor clips inside the viewport, grouped by
// the low half of the other-mode word, with a few of them recorded and logged when their
// batch is drawn. Diagnostics only: nothing here changes what is drawn. Render worker only.
#include "gfx/state.h"
#include "types.h"

struct GfxClipProbeStats {
    u32 portal_scissors; // scissor commands that clip inside the raw viewport
    u32 clipdraws;       // triangle set-ups whose chosen scissor clips inside the viewport
    u32 clipbox_logged;  // other-mode keys logged (at most 240)
    u32 clip_logged;     // recorded draws logged at their flush
    u32 clip_tris;       // triangles of those draws
};
extern GfxClipProbeStats g_clip_probe;

// Whether QF_QOLGRATE is set (read once).
bool gfx_qol_grate(void);
// The scissor command's raw scissor against the raw viewport.
void gfx_qol_note_scissor(const XYWidthHeight& raw_scissor, const XYWidthHeight& raw_viewport);
// Triangle set-up chose `chosen` for the draw (after the raw scissor `raw`).
void gfx_qol_note_clip(const XYWidthHeight& chosen, const XYWidthHeight& raw);
// A flush of `tris` triangles: reports the current record, if any.
void gfx_qol_note_flush(size_t tris);
// The other-mode histogram in order up to its first empty entry, one line each; the reported
// entries start counting again.
void gfx_qol_report_hist(u32 frame);
