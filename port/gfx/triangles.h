#pragma once
// Triangle set-up and batching: rejection, culling and near clipping, other-mode bits
// turned into backend state, combiner and program choice, texture units, and vertex
// emission into a batch that one draw call submits. Render worker only.
#include <cstddef>

#include "gfx/rendering_api.h"
#include "gfx/state.h"
#include "gfx/textures.h"
#include "types.h"

constexpr size_t GFX_MAX_BATCH_TRIS = 256;
constexpr size_t GFX_VBO_FLOATS = GFX_MAX_BATCH_TRIS * 3 * 32;

// Renderer switches set by the backend and the video start-up.
extern int gfx_fog_vertex;               // fog interpolated per vertex, not per pixel
extern int gfx_rdp_affine;               // read by the shader generator
extern bool gfx_detail_textures_enabled; // off unless the video start-up turns it on

// The state last sent to the backend.
struct RenderingState {
    u32 depth_mode;
    bool depth_mode_valid;
    bool alpha_blend, modulate, additive;
    XYWidthHeight viewport, scissor;
    ShaderProgram* shader_program;
    TextureCacheValue* textures[2];
};
extern RenderingState rendering_state;

// A rectangle is being drawn (texture coordinates are not adjusted as for triangles).
extern bool s_in_texrect;
// Nesting of room translucent lists (the interpreter raises it around them).
extern int s_qol_room_xlu_depth;

// The room's scissor replaced or hidden in an in-between pass (cleared at every scissor).
extern bool s_interp_sc_hidden;
// The scissor to draw with: the game's, or in a blending pass the portal replay's for the
// current room; an entering room the replay cannot reach is hidden (zero size).
XYWidthHeight gfx_apply_scissor(void);

// One triangle of vertex slots; rectangles pass slots 128-131 with is_rect.
void gfx_sp_tri1(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx, bool is_rect);
// A triangle command of a display list: as gfx_sp_tri1, but where the list has run nothing
// but triangle commands since the last such triangle set up its state, that state is kept
// without checking its inputs again.
void gfx_sp_tri1_listed(u8 vtx1_idx, u8 vtx2_idx, u8 vtx3_idx);
// A four-triangle command of a display list (indices in w1's nibble pairs and w0's low nibbles,
// all-zero ones skipped), each triangle as gfx_sp_tri1_listed draws it.
void gfx_sp_tri4_listed(u64 w0, u64 w1);
// A row of four-triangle commands as a list holds them (16-byte records from `cmds`, at most
// `max`, the first of them such a command): each drawn as gfx_sp_tri4_listed draws it, until a
// record of another kind or until the list's work or fill passes its bound. Returns the commands
// drawn.
size_t gfx_sp_tri4_listed_row(const u8* cmds, size_t max);
// A row of triangle commands (indices ten times over in w1's three low bytes) likewise: each drawn
// as gfx_sp_tri1_listed draws it, until a record of another kind or until the list's work or
// fill passes its bound. Returns the commands drawn.
size_t gfx_sp_tri1_listed_row(const u8* cmds, size_t max);
// Anything but a triangle command of a list may change what a triangle's state derives from.
void gfx_tri_state_touch(void);
// The vertex slots were loaded again (or the list moved between lists or matrices): the slots'
// cached corners are stale, the state a triangle derives from the render state is not, and a
// run that has set up goes on with new slots.
void gfx_tri_slots_touch(void);
// Slots first .. first + n - 1 were just loaded: their corners divided by w for the run.
void gfx_tri_slots_loaded(size_t first, size_t n);
// Submits the pending batch; nothing when it is empty.
void gfx_flush(void);
// Start of a drawn pass: the cached viewport and scissor are sent again.
void gfx_render_state_pass_reset(void);
// Start-up values of the cached state (nothing sent yet).
void gfx_render_state_reset(void);
// A top-level list starts: until it sends a viewport or scissor, its triangles' fill is
// weighed by the viewport and scissor the backend draws with (the window where none was sent).
void gfx_tri_fill_list_start(void);
// Drops the set-up state derived for the last triangle (its combiner or program is going away).
void gfx_tri_state_invalidate(void);

// Translucent-sort statistics, reported and reset by the interpreter's periodic log.
struct GfxQolStats {
    u32 batches, tris, moved, inv_batch, inv_room, split;
    float near_w;
    u32 near_dl;
};
extern GfxQolStats g_qol_stats;
extern u32 s_qol_dl_seq;
// Batches and triangles submitted since start (diagnostics and tests).
extern u64 s_perf_batches, s_perf_tris;
