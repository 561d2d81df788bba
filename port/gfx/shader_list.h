#pragma once
// The shader list: every combiner key the renderer has built is remembered in
// "$S/tamro.shaders" and, with a built-in set of common keys, compiled before the first
// frame (and again after the program pool was emptied), so that play does not stutter on
// first use. The file is only a cache: a damaged line is skipped and a listed key whose
// program does not build is dropped from it, never ending a start. Render thread only.
#include <cstddef>

#include "gfx/rendering_api.h"
#include "types.h"

// Opens the list once per run; true when it is usable. Later calls repeat the answer.
bool gfx_shader_list_open(void);
// The backend's program for a key, built on first use (and then recorded in the list).
ShaderProgram* gfx_lookup_or_create_shader_program(u64 shader_id0, u32 shader_id1);
// Whether a prewarm waits for the next frame, and running it.
bool gfx_shader_prewarm_pending(void);
void gfx_shader_prewarm(void);
// Asks for another prewarm before the next frame (the program pool was emptied).
void gfx_shader_prewarm_request(void);

// Keys known in this run (file, built-in and new ones).
size_t gfx_shader_list_known_count(void);
// Forgets the list's state as if the process had just started (tests).
void gfx_shader_list_reset_for_tests(void);
