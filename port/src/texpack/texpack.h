#pragma once
// Texture packs: folders of PNG images that replace the game's textures, by texture number
// (optionally per stage) or by a fingerprint of the texel bytes; the registry of which texture
// number a decoded texture in memory is; the decode cache; and host images handed over ready.
// The registry, the decoded pixels and the host list share one lock.
#include <cstdint>

#include "types.h"

constexpr int TEXPACK_MAX_TEXNUM = 4095;
constexpr int TEXPACK_HOST_BASE = 0x10000;
constexpr int TEXPACK_MAX_HOST = 4096;
constexpr u32 TEXPACK_REG_SLOTS = 131072;
constexpr u64 TEXPACK_BUDGET_BYTES = 0x20000000; // decoded pixels kept resident

struct texpack_file {
    int stage;  // -1 pack root, 0-255 per-stage folder, -1000 fingerprint file
    int texnum; // a fingerprint file's own position in the scan
    char path[512];
    u8* px; // decoded RGBA8 or null
    int w, h;
    int opaque;
    u64 bytes;
    u64 used; // use stamp: the smallest goes first
    u64 fpkey;
    u32 fppal;
};

struct texpack_fpidx {
    u64 key;
    u32 pal;
    int fi;
};

// Selects and indexes the pack named packName (the "Video.TexturePack" value).
void texpackInit(const char* packName);
// Enables only when on and the selected pack has files.
void texpackSetActive(int on);
int texpackEnabled(void);
// Fingerprint keys while enabled, else 0.
int texpackFpCount(void);
// Records that the decoded texture at data is texture texnum (null ignored).
void texpackRegister(const void* data, int texnum);
// The number registered for addr, or -1.
int texpackTexNumFor(const void* addr);
void texpackBeginImport(const void* addr);
int texpackCurrentTexNum(void);
void texpackMarkVanilla(int texnum);
// 1 when a replacement exists; *outSrcTag = the file's stage + 1 (0 for root, host, miss).
int texpackLookup(int texnum, uint32_t* outSrcTag);
// The replacement's RGBA8 pixels (decoded on first use) or null; outputs zeroed first.
const uint8_t* texpackReplacement(int texnum, int* outWidth, int* outHeight, int* outOpaque,
                                  uint32_t* outSrcTag);
const uint8_t* texpackFpReplacementPal(uint32_t crc, int fmt, int siz, uint32_t pal, int* outWidth,
                                       int* outHeight, int* outOpaque);
const uint8_t* texpackFpReplacement(uint32_t crc, int fmt, int siz, int* outWidth, int* outHeight,
                                    int* outOpaque);
// Fingerprint of height rows of bpl bytes, rowstride apart (big-endian words; Glide: of a
// word-swapped image). The Glide form reads up to 3 bytes past a row whose bpl is not a
// multiple of 4.
uint32_t texpackRiceCrc(const uint8_t* src, uint32_t bpl, uint32_t height, uint32_t rowstride);
uint32_t texpackRiceCrcGlide(const uint8_t* src, uint32_t bpl, uint32_t height, uint32_t rowstride);
// Hands over an RGBA image held by pointer; returns 0x10000 + its index, or -1.
int texpackHostAdd(const uint8_t* rgba, int w, int h);
void texpackHostReset(void);
// Once per rendered frame: folds this frame's decode time into the worst frame.
void texpackFrameStart(void);

// Statistics for diagnostics and tests.
struct TexpackStats {
    u32 decodes, evictions;
    double total_ms, worst_file_ms, frame_ms, worst_frame_ms;
    u64 resident_bytes;
};
TexpackStats texpackStats(void);
// Forgets the registry (tests).
void texpackRegistryReset(void);
