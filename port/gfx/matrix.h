#pragma once
// Matrices, vertices and lighting: the matrix stack and its combined product, console and
// float vertices transformed, lit, fogged and flagged for clipping, and the aspect correction
// that widens the console's 4:3 picture. Render worker only.
#include <cstddef>

#include "PR/gbi.h"
#include "types.h"

// res = a × b (rows; res may alias a or b).
void gfx_matrix_mul(float res[4][4], const float a[4][4], const float b[4][4]);

// A console 16.16 matrix as floats, row by row.
void gfx_mtx_to_float(const Mtx* m, float out[4][4]);

// Command 0x01: parameter bits projection 1, load 2, push 4, float matrix 0x80; `addr` is
// resolved. An unreadable address stands for the identity.
void gfx_sp_matrix(u8 parameters, u64 addr);
// Command 0xBD.
void gfx_sp_pop_matrix(void);
// Command 0x04: `n` console vertices into slots dest.. (nothing when they pass slot 127 or
// the memory cannot be read).
void gfx_sp_vertex(size_t n, size_t dest, u64 addr);
// Command 0x47: float vertices likewise.
void gfx_sp_vertex_float(size_t n, size_t dest, u64 addr);

// A light's direction in model space, unit length.
void calculate_normal_dir(const Light_t* light, float coeffs[3]);

// After command 0x3A: aspect offset and scale from the aspect mode and the output aspect.
void gfx_update_aspect_mode(void);
// x of a vertex widened for the output aspect.
float gfx_adjust_x_for_aspect_ratio(float x, float w);

// Fog byte and per-pixel fog value of a clip-space position under the current fog state
// (also used for vertices made by near clipping); clamp_zw clamps z/w to -1 or more.
void gfx_vertex_fog(float z, float w, bool clamp_zw, u8* fog, float* fog_n);

// Sky re-projection for interpolated passes: 0 not prepared this pass, 1 usable, -1 not.
void gfx_sky_prepare(void);
void gfx_sky_set_state(int state);
