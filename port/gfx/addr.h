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
    GFX_REFUSE_WORK,    // a pass causing more texture work than GFX_MAX_DL_WORK
    GFX_REFUSE_KINDS
};
constexpr int GFX_MAX_DL_DEPTH = 32;
// Commands one top-level list may run, calls and branches included: bounds lists that
// branch in a loop or call themselves several times at every level.
constexpr u32 GFX_MAX_DL_COMMANDS = 1u << 22;
// Costly work one top-level list may cause, counted in bytes: every texture bind (an import,
// a cache hit, a framebuffer's picture, a return to the window, a cache clear) counts
// GFX_BIND_WORK, one that misses the cache GFX_IMPORT_WORK more plus the texel bytes it reads,
// hashing per-frame memory the bytes hashed, every draw call GFX_DRAW_WORK, every program built
// GFX_PROGRAM_WORK, and every triangle GFX_TRIANGLE_WORK plus GFX_FILL_WORK for the whole of the
// viewport it covers once clipped to it (its share of it for less; a list's triangle across a side
// of the view may count up to about twice what it covers). A framebuffer copy, a switch
// to a framebuffer target (which clears it) and a depth clear each move about a viewport's
// pixels: GFX_FILL_WORK. Fill is counted in viewports, not pixels, so a frame weighs the same at
// any window size. A stage's first frame (every texture imported once, its programs built) and
// a full frame of geometry with its overdraw stay well inside the bound; a list that works in a
// loop (textures thrashing the cache, the same copy, clear, draw call or full-screen triangle
// over and over) ends after a few dozen viewports of fill, where the command bound alone let it
// run for minutes.
constexpr u64 GFX_BIND_WORK = 4u << 10;
constexpr u64 GFX_IMPORT_WORK = 32u << 10;
constexpr u64 GFX_TRIANGLE_WORK = 256;
constexpr u64 GFX_DRAW_WORK = 4u << 10;
constexpr u64 GFX_PROGRAM_WORK = 512u << 10;
constexpr u64 GFX_FILL_WORK = 1u << 20;
constexpr u64 GFX_MAX_DL_WORK = u64{64} << 20;
// The work of the top-level list being interpreted (the interpreter sets it to 0 at its start).
extern u64 gfx_dl_work;
// Adds to the work of the list being interpreted; the interpreter ends it once over the bound.
inline void gfx_charge_work(u64 bytes) {
    gfx_dl_work += bytes;
}
// The list's work has passed its bound (it ends at its next command).
inline bool gfx_work_over_bound(void) {
    return gfx_dl_work > GFX_MAX_DL_WORK;
}

// Logs the refusal (first time per kind) and counts it.
void gfx_refuse(GfxRefusal kind, const char* detail, u64 value);
// How often a kind was refused since start (or the last reset); for tests and diagnostics.
u32 gfx_refusal_count(GfxRefusal kind);
void gfx_refusal_reset(void);
