#pragma once
// Stand-in for the shader list: programs are looked up or built through the backend; the
// list file and the prewarm are not kept. Replaced when the shader list is built.
#include "gfx/rendering_api.h"
#include "types.h"

// The backend's program for a key, built on first use.
ShaderProgram* gfx_lookup_or_create_shader_program(u64 shader_id0, u32 shader_id1);
// Whether a prewarm waits for the next frame, and running it.
bool gfx_shader_prewarm_pending(void);
void gfx_shader_prewarm(void);
