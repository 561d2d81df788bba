#pragma once
// Texture import and the texture cache: turns texture-memory state into backend textures
// (console texels converted to RGBA8, or a texture-pack image), keeps up to 1,024 of them
// keyed by the bytes they were made from, least recently used out first. Render worker only,
// except gfx_texture_cache_request_clear.
#include <cstddef>
#include <list>

#include "gfx/rendering_api.h"
#include "types.h"

// The identity of one converted texture.
struct TextureCacheKey {
    u64 texture_addr;     // resolved address of the texels (never a normalised copy)
    u64 palette_addrs[2]; // CI only
    u8 fmt, siz;
    u8 palette_index;
    u32 size_bytes;
    u32 palette_hash; // palette, swap, content, replacement and mip-chain discriminator
    bool operator==(const TextureCacheKey& o) const {
        return texture_addr == o.texture_addr && palette_addrs[0] == o.palette_addrs[0] &&
               palette_addrs[1] == o.palette_addrs[1] && fmt == o.fmt && siz == o.siz &&
               palette_index == o.palette_index && size_bytes == o.size_bytes &&
               palette_hash == o.palette_hash;
    }
    struct Hasher {
        size_t operator()(const TextureCacheKey& k) const { return k.texture_addr ^ (k.texture_addr >> 5); }
    };
};

struct TextureCacheValue {
    u32 texture_id;
    u64 addr;       // where the texels were read from
    u32 size_bytes; // how many
    bool linear_filter;
    u8 cms, cmt;
    bool mipmaps;           // sampler state last set
    bool imported_mipmaps;  // the image came with a mip chain (authored or generated)
    u32 sampler_generation; // 0: the sampler is current; set when the anisotropy changes
    std::list<const TextureCacheKey*>::iterator lru_location;
};

constexpr size_t GFX_TEXTURE_CACHE_MAX = 1024;

// Switches set from the video settings.
extern bool g_fix_mip_textures; // starts on
extern bool g_con_lod;          // starts off
// The backend's largest texture side, capped at 8192 (0 until known).
extern int max_tex_size_cached;
// Shared with the backend: a level of 0 or more makes the next upload fill that mip level.
extern int g_gfx_upload_level;
extern int g_gfx_upload_maxlevel;

// The conversion buffer: max_tex_size_cached² × 4 bytes, made at the first import (or by
// gfx_textures_init).
extern u8* tex_upload_buffer;
extern size_t tex_upload_buffer_size;

// Makes the conversion buffer for max_tex_size_cached (the backend's maximum, asked for when
// it is still 0) and empties the cache. The first import calls it when nothing did.
void gfx_textures_init(void);

// Makes texture unit i (0 or 1) hold the texture that tile `tile` describes.
void import_texture(int i, int tile);
// The entry bound to unit i (a blank one when none is; never null).
TextureCacheValue* gfx_texture_bound(int i);

// Cache operations.
void gfx_texture_cache_clear(void);
void gfx_texture_cache_delete(u64 addr);
void gfx_texture_cache_delete_range(u64 start, u64 end);
int gfx_texture_cache_count(void);
// Asks for a clear from another thread (the stage load on the game thread); the render
// worker does it at its next frame start, before drawing anything.
void gfx_texture_cache_request_clear(void);
// Does a requested clear; the frame start calls it.
void gfx_texture_cache_apply_pending(void);

// Filters (reset_texture_state, then the backend is told) and anisotropy.
// Empties the texture cache, the backend's program pool and the combiner pool, and asks for a
// shader prewarm before the next frame: programs are generated for the filter mode in force.
void reset_texture_state(void);
void gfx_set_texture_filter(FilteringMode mode);
void gfx_set_mipmap_filter(MipmapFilteringMode mode);
void gfx_set_texture_filters(FilteringMode mode, MipmapFilteringMode mip);
void gfx_set_anisotropy_level(int level);

// A pointer from which extent bytes at a resolved address read in console byte order (program
// data is word-swapped into a kept copy), or null when the bytes may not be read.
const u8* gfx_tex_normalize_source(u64 address, u32 extent);
// rows × stride bytes with the two halves of each 8-byte group (16 with texel32) exchanged in
// every odd row; valid until the next call.
const u8* gfx_texfp_reswap(const u8* source, u32 stride, u32 rows, bool texel32);

// Counters for diagnostics and tests.
struct GfxTextureStats {
    u32 imports;       // import_texture calls
    u32 conversions;   // console texels converted
    u32 replacements;  // texture-pack images uploaded
    u32 refused;       // imports refused by a bound (size, source, missing line)
    u32 conlod_auth;   // textures uploaded with an authored mip chain
    u32 conlod_fb[16]; // fallbacks per reason
    u32 texfp_lookups, texfp_hits, texfp_i8, texfp_i8_hits, texfp_ci, texfp_ci_hits;
};
const GfxTextureStats& gfx_texture_stats(void);
// The fingerprint counters (lookups, hits, I8 lookups, I8 hits, CI lookups, CI hits) since the
// previous call; they start again from 0.
void gfx_texfp_counts_take(u32 out[6]);
u32 gfx_texture_import_count(void);
// Names of the mip-chain fallback reasons by number (0 "ok" … 10 "tmem-overrun").
const char* gfx_conlod_reason_name(int reason);
