#pragma once
// Render diagnostics switched on by environment variables: per-triangle traces (QF_D303 tall
// triangles, QF_ZF depth fights), the per-tick statistics the render task reads, and the
// camera angles recorded per presentation slot. Render worker only; every switch is read once.
#include "gfx/state.h"
#include "types.h"

// Any triangle trace on (QF_D75D, QF_ZF, QF_D303 or QF_D526 non-empty): -1 until decided.
extern int s_tri_dbg;
bool gfx_tri_dbg_decide(void);
// One test of a cached flag per triangle while off.
inline bool gfx_tri_dbg(void) {
    return s_tri_dbg > 0 || (s_tri_dbg < 0 && gfx_tri_dbg_decide());
}
// How an emitted triangle is drawn, as triangle set-up decided it.
struct GfxDiagTri {
    bool alpha, modulate, invisible, two_cycle;
    int use_tex, comb_utex; // texture units as drawn and as the combiner asks (bit per unit)
};
// An emitted triangle, for the traces that are on.
void gfx_diag_note_emit(const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c,
                        const GfxDiagTri& t);
void d526_note_emit(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c,
                    const GfxDiagTri& t);
// Per-frame record of QF_D75D: vertex commands, submitted, rejected and emitted triangles.
void d75d_init(void);
void d75d_note_vtx(u32 frame, u32 n, u32 dest);
void d75d_note_tri(u32 frame, u32 a, u32 b, u32 c);
// which: 1 culled by facing, 0 rejected as wholly clipped.
void d75d_note_rej(u32 frame, int which);
void d75d_note_emit_z(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c,
                      int use_tex, int comb_utex);
// Prints the record collected so far labelled with frame, then resets it.
void d75d_flush(u32 frame);
// The video code's frame counter (0 without it).
u32 gfx_diag_frame(void);
// Prints the pending signatures of the triangle census labelled with frame, then empties them.
void d526_flush_sigs(u32 frame);
void d526_atexit(void);
void d303_note_emit(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c);
void zf_note_emit(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c);

// Tick statistics, counted by batch drawing and texture import.
extern u32 s_tick_batches, s_tick_tris, s_tick_texloads, s_tick_texmiss, s_tick_dynbytes;
extern u64 s_tick_texns;
extern u32 s_tick_bigimpN, s_tick_bigimpMaxUs, s_tick_bigimpW, s_tick_bigimpH;
// Reports and zeroes the tick statistics (texus = nanoseconds in imports / 1000).
void gfx_tick_counts(u32* batches, u32* tris, u32* texloads, u32* texmiss, u32* dynbytes, u32* texus);
// Reports and zeroes the backend's shader-build and upload counts and the big-import record.
void gfx_tick_counts2(u32* shN, u32* shUs, u32* upN, u32* upUs, u32* bigImpN, u32* bigImpUs, u32* bigImpW,
                      u32* bigImpH);

// Camera yaw and pitch of presentation slot k mod 8 (written by the interpolation passes).
void gfx_camtrace_slot(int k, float* yaw, float* pitch);
void gfx_camtrace_record(int k, float yaw, float pitch);

// Mip-chain summary: authored chains and fallbacks by reason, logged when the total changed.
void gfx_conlod_summary(const char* why);
// Presentation statistics (QF_PERFSTAT): whether on, and the frame end's part (its presentation
// time), which prints averages every 300 drawn frames.
extern int s_perfstat;
bool gfx_perfstat_decide(void);
inline bool gfx_perfstat_on(void) {
    return s_perfstat > 0 || (s_perfstat < 0 && gfx_perfstat_decide());
}
void gfx_perfstat_frame_end(double present_ms);
