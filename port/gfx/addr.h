#pragma once
// Addresses that display-list commands carry: segment resolution and the checked access
// that keeps lists (outside input: cartridge, sidecars, mods) inside memory they may read.
#include "types.h"

// The display lists' segment table: 16 resolved bases, zero at renderer start.
extern u64 segmentPointers[16];

// Resolves a command's address word: host pointers (2^32 and up) as they are, segments
// through the table, physical addresses into console memory, image-window addresses onto
// the image. The result may still be a console address (below 2^32); gfx_mem gives the
// host pointer.
u64 seg_addr(u64 w1);

// The coarse check of a resolved address: [0x10000, 0x800000000000).
inline bool gfx_ptr_ok(u64 addr) {
    return addr >= 0x10000 && addr < 0x800000000000ull;
}

// Host pointer to `size` readable bytes at resolved address `addr`, or null when any of
// them lies outside console memory, the cartridge window, the image or a registered host
// range. A refusal is logged once per process (GFX_REFUSE_ADDRESS).
const void* gfx_mem(u64 addr, u64 size);

// The bytes from `addr` on that gfx_mem hands out as one piece of console memory: their host
// pointer, and in *bytes how many there are; null (and 0) outside console memory or before
// gfx_mem has found it mapped. For readers of many small records in a row (a list's commands).
const u8* gfx_mem_run(u64 addr, u64* bytes);

// Lets host-built data (lists and vertices made by the port itself) be read by lists.
// Returns false when the table (16 ranges) is full.
bool gfx_register_host_range(const void* base, u64 size);
void gfx_clear_host_ranges(void);

// The kinds of refused input; each is logged at its first occurrence only.
enum GfxRefusal {
    GFX_REFUSE_ADDRESS, // memory outside what lists may read
    GFX_REFUSE_NESTING, // list calls nested deeper than GFX_MAX_DL_DEPTH
    GFX_REFUSE_SEGMENT, // segment number above 15
    GFX_REFUSE_PALETTE, // palette entries outside 0-255
    GFX_REFUSE_RUNAWAY, // a pass running more than GFX_MAX_DL_COMMANDS commands
    GFX_REFUSE_WORK,    // a pass causing more work than GFX_MAX_DL_WORK
    GFX_REFUSE_FILL,    // a pass filling more than its fill bound
    GFX_REFUSE_KINDS
};
constexpr int GFX_MAX_DL_DEPTH = 32;
// Commands one top-level list may run, calls and branches included: bounds lists that
// branch in a loop or call themselves several times at every level.
constexpr u32 GFX_MAX_DL_COMMANDS = 1u << 22;
// Costly work one top-level list may cause, counted in bytes: every texture bind (an import,
// a cache hit, a framebuffer's picture, a return to the window, a cache clear) counts
// GFX_BIND_WORK, one that misses the cache GFX_IMPORT_WORK more plus the texel bytes it reads,
// hashing per-frame memory the bytes hashed, every draw call, framebuffer copy, switch to a
// framebuffer target and depth clear GFX_DRAW_WORK, every program built GFX_PROGRAM_WORK, and
// every triangle GFX_TRIANGLE_WORK. A stage's first frame (every texture imported once, its
// programs built) and a list of a million small triangles with their draw calls stay inside
// the bound; a list that works in a loop (textures thrashing the cache, the same draw call or
// program over and over) ends after some ten thousand of those, one of small triangles after
// about 1.4 million, where the command bound alone let it run for minutes.
constexpr u64 GFX_BIND_WORK = 4u << 10;
constexpr u64 GFX_IMPORT_WORK = 32u << 10;
constexpr u64 GFX_TRIANGLE_WORK = 32;
constexpr u64 GFX_DRAW_WORK = 4u << 10;
constexpr u64 GFX_PROGRAM_WORK = 512u << 10;
constexpr u64 GFX_MAX_DL_WORK = u64{64} << 20;
// Fill has a bound of its own, in pixels, as its cost grows with the window while the rest does
// not: a triangle counts the pixels it covers in its viewport (its share of the viewport's
// pixels, at most those of the scissor within the viewport), a framebuffer copy a quarter of the
// pixels it writes and a clear a thirty-second (each costs a fraction of a drawn pixel). A list
// may fill GFX_MAX_DL_FILL_SCREENS times the output's pixels (the native screen's at least):
// some times what a full frame with its overdraw fills, so that a list that fills in a loop
// ends within a few frames' time at any window size.
constexpr u32 GFX_COPY_FILL_SHIFT = 2;
constexpr u32 GFX_CLEAR_FILL_SHIFT = 5;
constexpr u64 GFX_MAX_DL_FILL_SCREENS = 12;
// The work and the fill of the top-level list being interpreted, and its fill bound (the
// interpreter sets them at its start).
extern u64 gfx_dl_work;
extern u64 gfx_dl_fill;
extern u64 gfx_dl_fill_bound;
// Adds to the work or the fill of the list being interpreted; the interpreter ends it once
// either is over its bound.
inline void gfx_charge_work(u64 bytes) {
    gfx_dl_work += bytes;
}
inline void gfx_charge_fill(u64 pixels) {
    gfx_dl_fill += pixels;
}
// The list's work or fill has passed its bound (it ends at its next command).
inline bool gfx_work_over_bound(void) {
    return gfx_dl_work > GFX_MAX_DL_WORK || gfx_dl_fill > gfx_dl_fill_bound;
}

// Logs the refusal (first time per kind) and counts it.
void gfx_refuse(GfxRefusal kind, const char* detail, u64 value);
// How often a kind was refused since start (or the last reset); for tests and diagnostics.
u32 gfx_refusal_count(GfxRefusal kind);
void gfx_refusal_reset(void);
