// Stand-in for the shader list: lookups go straight to the backend. Replaced when the
// shader list is built.
#include "gfx/shader_list.h"

#include "gfx/lifecycle.h"

ShaderProgram* gfx_lookup_or_create_shader_program(u64 shader_id0, u32 shader_id1) {
    ShaderProgram* prg = gfx_rapi->lookup_shader(shader_id0, shader_id1);
    if (prg == nullptr) {
        prg = gfx_rapi->create_and_load_new_shader(shader_id0, shader_id1);
    }
    return prg;
}

bool gfx_shader_prewarm_pending(void) {
    return false;
}

void gfx_shader_prewarm(void) {}
