// Stand-in for texture import and the texture cache: one placeholder entry per unit.
// Replaced when texture loading and the cache are built.
#include "gfx/textures.h"

#include "gfx/lifecycle.h"

namespace {
TextureCacheValue s_units[2];
u32 s_imports = 0;
} // namespace

void import_texture(int i, int tile) {
    s_imports++;
    TextureCacheValue& e = s_units[i & 1];
    const LoadedTexture& lt = g_rdp.loaded_texture[g_rdp.texture_tile[tile & 7].tmem];
    e.addr = lt.addr;
    e.size_bytes = lt.size_bytes;
    if (e.texture_id == 0) {
        e.texture_id = gfx_rapi->new_texture();
        e.sampler_generation = 0xFFFFFFFF; // sampler not set yet
    }
    gfx_rapi->select_texture(i, e.texture_id, e.linear_filter);
}

TextureCacheValue* gfx_texture_bound(int i) {
    return &s_units[i & 1];
}

void gfx_texture_cache_clear(void) {
    for (TextureCacheValue& e : s_units) {
        e = TextureCacheValue{};
    }
}

void gfx_texture_cache_delete(u64 addr) {
    (void)addr;
}

u32 gfx_texture_import_count(void) {
    return s_imports;
}
