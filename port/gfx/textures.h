#pragma once
// Stand-in for texture import and the texture cache: binds one placeholder entry per unit
// so triangle set-up can track sampler state; decodes and uploads nothing. Replaced when
// texture loading and the cache are built.
#include "types.h"

struct TextureCacheValue {
    u32 texture_id;
    u64 addr;       // where the texels were read from
    u32 size_bytes; // how many
    bool linear_filter;
    u8 cms, cmt;
    bool mipmaps;          // sampler state last set
    bool imported_mipmaps; // the image came with a mip chain
    u32 sampler_generation;
};

// Imports the texture of `tile` for unit `i` and binds it in the rendering state.
void import_texture(int i, int tile);
// The entry bound to unit i (never null).
TextureCacheValue* gfx_texture_bound(int i);
// Empties the cache.
void gfx_texture_cache_clear(void);
// Forgets the textures loaded from address `addr`.
void gfx_texture_cache_delete(u64 addr);
// Imports done so far (tests).
u32 gfx_texture_import_count(void);
