#pragma once
// Texture records of CAFF containers and the remaster console's tiled texel formats (8888 and
// the three DXT block formats) turned into plain RGBA8 images.
#include <cstddef>

#include "kelm/kelmcaff.h"
#include "types.h"

enum {
    KLTEX_8888 = 6,
    KLTEX_DXT1 = 18,
    KLTEX_DXT3 = 19, // DXT2/3
    KLTEX_DXT5 = 20, // DXT4/5
};

// The largest side kltexDecode accepts.
constexpr int KLTEX_MAX_SIDE = 4096;

struct KlTex {
    u32 index;       // file record index of the texture record
    char name[128];  // record name without its folder part, or "asset%u"
    char aname[128]; // the preceding name index's name without its folder part, or ""
    int fmt;
    int swap;
    int w, h;
    int mips;
    const u8* gpu; // texel bytes inside the container, or null
    size_t gpulen;
};

// 1 with the next texture record at or after *cursor (the cursor set just past it); 0 at the
// end with the cursor set to the number of file records. Never fails on a damaged record.
int kltexNext(const KlCaff* c, u32* cursor, KlTex* out);

// The texture record's own fields when fi is one (112 bytes starting "texture\0"); the texel
// start and end are the slice of the texel pool. 0 when fi is not a texture record.
int kltexRecord(const KlCaff* c, u32 fi, KlTex* out, u32* start, u32* end);

// The texel bytes of texture record fi as kltexNext finds them (the next two records of the
// same name in ".gpu", else the slice of the pool); pool is the container's texel pool or null.
const u8* kltexTexels(const KlCaff* c, u32 fi, const u8* pool, size_t poolLen, size_t* outLen);

// The texel pool: the blob of the last record in ".gpu", or null.
const u8* kltexPool(const KlCaff* c, size_t* outLen);

// A new w x h RGBA8 image (free with free()), or null for an unknown format, a side of 0 or
// above KLTEX_MAX_SIDE, or a failed allocation. Short texel data decodes as zero blocks.
u8* kltexDecode(const u8* data, size_t len, int fmt, int w, int h, int swap, int mips);

// Copies a rectangle of w x h elements of bpe bytes from the tiled layout (its width w + col0)
// starting at (col0, row0) into out, row after row; elements past the data read as zeros.
void klUntile(const u8* data, size_t len, int w, int h, int bpe, int col0, int row0, u8* out);

// Decodes an 8-byte DXT colour block into 16 RGBA8 texels, row-major.
void klDxtColor(const u8* blk, int force4, u8* out);
