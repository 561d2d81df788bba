#pragma once
// The records the game's textures live in: the decoded texture record, the texture pool that
// holds records and texels, the cartridge texture table's rows and the image descriptions of
// the global image table. Everything here lives in console memory or the program's data.
#include <cstddef>

#include "types.h"

// One decoded texture. Made by texLoad at the top of a pool and filled by the decoder.
struct tex {
    u16 numword; // texture number in bits 0-11; bits 12-15 keep what the memory held
    u8 pad02[6];
    u8* data; // first byte of image 0 in the pool
    u8 width; // image 0 in texels
    u8 height;
    u8 unk0a;           // palette colours minus one (colour-indexed textures only)
    u8 maxlod;          // images stored, 1-7
    u8 gbiformat;       // display-list image format (0 RGBA, 2 CI, 3 IA, 4 I)
    u8 depth;           // display-list texel size (0 four bits ... 3 thirty-two)
    u8 lutmodeindex;    // 0 none, 2 RGBA16 palette, 3 IA16 palette
    u8 hasExplicitLods; // the smaller images came from the entry
};
static_assert(sizeof(tex) == 24 && offsetof(tex, data) == 8 && offsetof(tex, width) == 16);

inline s32 texNumber(const tex* t) {
    return t->numword & 0xFFF;
}

// A texture pool: texels grow up from `start`, records grow down from `end`.
struct texpool {
    u8* start;     // first byte, rounded up to 8
    tex* end;      // one past the buffer
    u8* leftpos;   // next free texel byte
    tex* rightpos; // newest record
};

// Sizes of the stored smaller images of one texture: widths[i] is image i + 1's.
struct texcacheitem {
    s16 texturenum;
    u8 widths[7];
    u8 heights[7];
};
constexpr s32 TEX_CACHE_ITEMS = 150;

// One row of the cartridge texture table, as two host-order words: the entry's offset in the
// image segment in bits 0-23 of the first word with the surface classes above it, the four
// spare nibbles in the second word.
struct image_entry {
    u32 word0;
    u32 word1;
};
static_assert(sizeof(image_entry) == 8);

inline u32 imageEntryOffset(const image_entry& e) {
    return e.word0 & 0xFFFFFF;
}
inline u32 imageEntryHitTexture(const image_entry& e) {
    return (e.word0 >> 24) & 0xF;
}
inline u32 imageEntryHitSound(const image_entry& e) {
    return (e.word0 >> 28) & 0xF;
}
// flag3 to flag6 (n = 3..6).
inline u32 imageEntryFlag(const image_entry& e, int n) {
    return (e.word1 >> (4 * (n - 3))) & 0xF;
}

// The texture table the program carries: 2,698 textures and the closing row.
constexpr s32 TEXTURES_ROM_ROWS = 2699;
extern image_entry g_Textures_rom[TEXTURES_ROM_ROWS];
// Rows of g_Textures_rom that are known (the closing row included); 0 when none are.
extern const s32 g_Textures_rom_known;

// An image as the global image table, model files and menus describe it.
struct sImageTableEntry {
    u32 index; // texture number, then the console address of its texels once loaded
    u8 width;
    u8 height;
    u8 level; // number of images
    u8 format;
    u8 depth;
    u8 flagsS;
    u8 flagsT;
    u8 pad;
};
static_assert(sizeof(sImageTableEntry) == 12 && offsetof(sImageTableEntry, width) == 4 &&
              offsetof(sImageTableEntry, flagsT) == 10);

// A model file's texture table row: the same layout.
typedef sImageTableEntry ModelFileTextures;

// The highest texture number the game's own tables admit (below it: a number, not an address).
constexpr u32 TEX_VANILLA_CAP = 3001;

// Turns the sizes in the low 24 bits of `rows` into running offsets (the top 8 bits kept), up
// to and including the row whose size reads 0xFFFF, which receives the final offset. Never
// walks past `count` rows; when the offsets would pass 24 bits, the texture that crosses and
// every later one are left empty. Returns the rows walked.
s32 imageEntriesToOffsets(image_entry* rows, s32 count);
// The boot's conversion of the program's texture table; runs once, before any texture loads.
void image_entries_load(void);
