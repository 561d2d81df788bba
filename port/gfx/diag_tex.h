#pragma once
// Texture-import traces switched on by environment variables: texture numbers met in texture
// rectangles, the base-level clip of pack-replaced textures, fingerprint lookups, the console
// texels of vanilla imports (log lines and byte dumps under "texdump/"). Render worker only;
// every switch is read once, together, at the first import.
#include "gfx/state.h"
#include "types.h"

enum : u32 {
    TEXDIAG_CENSUS = 1u << 0,  // QF_TEXRECT_CENSUS
    TEXDIAG_KLCLIP = 1u << 1,  // QF_KLDBG
    TEXDIAG_FP = 1u << 2,      // QF_TEXFP_TRACE=n, n > 0
    TEXDIAG_DTEX = 1u << 3,    // QF_DTEX
    TEXDIAG_DUMP = 1u << 4,    // QF_TEXDUMP (QF_TEXDUMPROW, QF_TEXRAW, QF_TEXDUMP_ADDR under it)
    TEXDIAG_D229 = 1u << 5,    // QF_D229
    TEXDIAG_TEXIMP2 = 1u << 6, // QF_TEXIMP2
    TEXDIAG_VANILLA = TEXDIAG_DTEX | TEXDIAG_DUMP | TEXDIAG_D229 | TEXDIAG_TEXIMP2,
};

// The switches as bits; -1 until decided.
extern int s_texdiag;
u32 gfx_texdiag_decide(void);
// One test of a cached value per hook while every switch is off.
inline u32 gfx_texdiag(void) {
    return s_texdiag >= 0 ? static_cast<u32>(s_texdiag) : gfx_texdiag_decide();
}

// An import while a texture rectangle is drawn, with the texture number noted for its address.
void gfx_texdiag_census(int texnum);
// The base-level clip considered for a pack-replaced texture: row bytes, the tile's rows, the
// slot's size before the clip and the rows that remain.
void gfx_texdiag_klclip(int texnum, int tile, u32 row, u32 tile_h, u32 size, u32 rows);

// A fingerprint lookup of a texture that is not colour-indexed.
struct GfxTexFpTrace {
    u32 fmt, siz, tile_w, tile_h, line, bpl, stride, th;
    bool windowed;
    u32 have, crc;
    bool hit;
};
void gfx_texdiag_fp(const GfxTexFpTrace& f);
// A fingerprint lookup of a colour-indexed texture; pal_bytes are the (cimax + 1) × 2 palette
// bytes the palette crc covers.
struct GfxTexFpCiTrace {
    u32 siz, w, h, rowbytes, stride;
    bool windowed;
    u32 cimax, pal, crc, palcrc;
    bool hit;
    const u8* pal_bytes;
};
void gfx_texdiag_fp_ci(const GfxTexFpCiTrace& f);

// A vanilla import about to be decoded.
struct GfxTexVanillaTrace {
    int tile;
    const TextureTile* t;
    const LoadedTexture* lt; // the slot as loaded (its own address and pitch)
    u32 eff_fmt, eff_siz;    // the format decoded
    u32 upload_w, upload_h;
    bool odd_swapped;
    const u8* norm;   // the slot's bytes in console order
    const u8* texels; // what the decoder reads
    u32 texel_bytes;
};
void gfx_texdiag_vanilla(const GfxTexVanillaTrace& v);
