#pragma once
// The display-list interpreter: one game frame's list read command by command into the
// renderer's state, with nested calls, branches and the port's own commands. Render worker
// only (or inline on the thread that submits tasks).
#include "PR/gbi.h"
#include "gfx/state.h"
#include "types.h"

// Draws one game frame.
void gfx_run(const Gfx_le* commands);
// The body of one drawn pass; interpolated passes run it again with emit_overlay false and
// the overlay list the first pass passed out through overlay_io. The perf arguments may be null.
void gfx_frame_body(const Gfx_le* commands, bool emit_overlay, const Gfx_le** overlay_io, u64 perf_t0,
                    u64* perf_tpre, u64* perf_t1);
// Interprets one list until its end command (resolved address of its first command).
void gfx_run_dl(u64 cmd);
// Replaces num_bits bits at shift of the 64-bit other-mode word with mode (already shifted).
void gfx_sp_set_other_mode(u32 shift, u32 num_bits, u64 mode);

// Frame timing with QF_PERFSTAT set (milliseconds, summed since start; the diagnostics print
// and reset them).
struct GfxPerfStats {
    u32 frames;
    double pre_ms, list_ms, post_ms, swap_ms, run_ms;
    double interval_ms, interval_max_ms;
    double max_interval_list_ms, max_interval_run_ms; // of the frame with the longest interval
    u32 over20, over33;                               // intervals above 20 ms and 33.4 ms
};
extern GfxPerfStats g_gfx_perf;

// Renderer start-up state for the interpreter (segments, records, caches, the count of unknown
// commands and with it their log's limit); tests and benchmarks call it before each case.
void gfx_interpreter_reset(void);

// Bracket and counter state other modules and tests read.
u32 gfx_num_dls(void);         // lists interpreted since start
u32 gfx_unknown_opcodes(void); // unknown commands met since start
bool gfx_xh_in(void);          // inside the crosshair bracket
u32 gfx_room_key(void);        // segment 14's value, 0 while none is set this pass
// The last scissor and viewport as the list gave them, in native pixels.
const XYWidthHeight& gfx_raw_scissor(void);
const XYWidthHeight& gfx_raw_viewport(void);

// Around interpolated passes: a tick begins (the crosshair's position moves on at its first
// draw; it may be blended toward where the previous tick drew it), every pass begins, the tick
// ends (the per-pass flags are cleared), and the previous tick is forgotten.
void gfx_interp_flags_tick_begin(void);
void gfx_interp_flags_pass_begin(void);
void gfx_interp_flags_tick_end(void);
void gfx_interp_flags_reset(void);
bool gfx_xh_prev_ok(void); // the crosshair was drawn in the previous tick
