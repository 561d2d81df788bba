// Texture records and texel decoding: the record walk, the two texel sources, the console's
// tiled address, and the 8888 / DXT1 / DXT3 / DXT5 decoders.
#include "kelm/kelmtex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Walks the texture records of a CAFF container and turns their tiled texels into RGBA8 pictures.
// kltexNext drives the walk: kltexRecord checks a record and reads its fixed fields, and
// kltexTexels picks its bytes, from a nearby record of the same name or from the pool found by
// kltexPool. The KlTex it fills points at the container's bytes, so the container must outlive it.
// kltexDecode is called separately with those bytes: it undoes the byte swap, has klUntile put
// texels or blocks in row order, then expands the blocks.
constexpr size_t kRecLen = 112;

u32 be32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

int be16(const u8* p) {
    return (p[0] << 8) | p[1];
}

const char* baseName(const char* s) {
    const char* b = s;
    for (const char* p = s; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            b = p + 1;
        }
    }
    return b;
}

int isGpu(const KlCaff* c, u32 fi) {
    return std::strcmp(klcaffSectName(c, fi), ".gpu") == 0;
}

// Spreads 4-bit alpha, low nibble first, over 0 to 255 by multiplying by 17, so 8 gives 136 and 15
// gives 255. It writes the alpha bytes alone and has to run after klDxtColor, which fills them
// with 255.
void dxtAlpha3(const u8* blk, u8* out) {
    for (int i = 0; i < 16; i++) {
        const u8 b = blk[i / 2];
        out[i * 4 + 3] = u8(((i & 1) ? (b >> 4) : (b & 15)) * 17);
    }
}

void dxtAlpha5(const u8* blk, u8* out) {
    const int a0 = blk[0];
    const int a1 = blk[1];
    u8 pal[8];
    pal[0] = u8(a0);
    pal[1] = u8(a1);
    // The order of the two end values picks the palette: a0 above a1 gives six steps between them,
    // otherwise four steps plus a fixed 0 and 255. With a0 = 70 and a1 = 0, entries 2 to 7 are 60,
    // 50, 40, 30, 20 and 10.
    if (a0 > a1) {
        for (int k = 2; k <= 7; k++) {
            pal[k] = u8(((8 - k) * a0 + (k - 1) * a1) / 7);
        }
    } else {
        for (int k = 2; k <= 5; k++) {
            pal[k] = u8(((6 - k) * a0 + (k - 1) * a1) / 5);
        }
        pal[6] = 0;
        pal[7] = 255;
    }
    u64 bits = 0;
    for (int i = 0; i < 6; i++) {
        bits |= u64(blk[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; i++) {
        out[i * 4 + 3] = pal[(bits >> (3 * i)) & 7];
    }
}

} // namespace

void klDxtColor(const u8* blk, int force4, u8* out) {
    const int c0 = blk[0] | (blk[1] << 8);
    const int c1 = blk[2] | (blk[3] << 8);
    const u32 idx = u32(blk[4]) | (u32(blk[5]) << 8) | (u32(blk[6]) << 16) | (u32(blk[7]) << 24);
    u8 pal[4][4];
    const int e[2] = {c0, c1};
    for (int k = 0; k < 2; k++) {
        pal[k][0] = u8(((e[k] >> 11) & 31) * 255 / 31);
        pal[k][1] = u8(((e[k] >> 5) & 63) * 255 / 63);
        pal[k][2] = u8((e[k] & 31) * 255 / 31);
        pal[k][3] = 255;
    }
    // In DXT1, c0 equal to or below c1 selects an average and a transparent black fourth entry. In
    // the other formats that order carries no meaning, so force4 keeps the four-colour palette.
    const int four = c0 > c1 || force4;
    for (int ch = 0; ch < 3; ch++) {
        if (four) {
            pal[2][ch] = u8((2 * pal[0][ch] + pal[1][ch]) / 3);
            pal[3][ch] = u8((pal[0][ch] + 2 * pal[1][ch]) / 3);
        } else {
            pal[2][ch] = u8((pal[0][ch] + pal[1][ch]) / 2);
            pal[3][ch] = 0;
        }
    }
    pal[2][3] = 255;
    pal[3][3] = four ? 255 : 0;
    for (int i = 0; i < 16; i++) {
        std::memcpy(out + i * 4, pal[(idx >> (2 * i)) & 3], 4);
    }
}

void klUntile(const u8* data, size_t len, int w, int h, int bpe, int col0, int row0, u8* out) {
    const u32 l = bpe == 4 ? 2 : bpe == 8 ? 3 : 4;
    // The surface is stored in tiles of 32 x 32 elements, so its width rounds up to whole tiles:
    // 40 elements make 2. col0 counts towards the width, because the picture is a part of that
    // wider surface.
    const u32 a = (u32(w) + u32(col0) + 31) / 32;
    const size_t e = size_t(bpe);
    for (u32 row = u32(row0); row < u32(row0) + u32(h); row++) {
        const u32 rowPart = ((row & 8) << (3 + l)) + ((row & 1) << 4);
        const u32 microRow = (row & 6) << 2;
        for (u32 col = u32(col0); col < u32(col0) + u32(w); col++) {
            const u32 macro = ((col / 32) + (row / 32) * a) << (l + 7);
            const u32 micro = ((col % 8) + microRow) << l;
            // Bit 4 is left open here for the odd-row bit in rowPart. With 4-byte elements, column
            // 1 lands at byte 4, row 1 at 16, column 8 at 64 and row 2 at 256, and the next tile
            // starts at 4096.
            const u32 off = macro + ((micro & ~15u) << 1) + (micro & 15) + rowPart;
            const u32 addr = ((off & ~511u) << 3) + ((off & 448) << 2) + (off & 63) + ((row & 16) << 7) +
                             (((((row & 8) >> 2) + (col / 8)) & 3) << 6);
            if (size_t(addr) + e <= len) {
                std::memcpy(out, data + addr, e);
            } else {
                std::memset(out, 0, e);
            }
            out += e;
        }
    }
}

u8* kltexDecode(const u8* data, size_t len, int fmt, int w, int h, int swap, int mips) {
    if (w < 1 || h < 1 || w > KLTEX_MAX_SIDE || h > KLTEX_MAX_SIDE) {
        return nullptr;
    }
    if (fmt != KLTEX_8888 && fmt != KLTEX_DXT1 && fmt != KLTEX_DXT3 && fmt != KLTEX_DXT5) {
        return nullptr;
    }
    const u8* src = data;
    std::vector<u8> scratch;
    if (swap == 1) {
        scratch.assign(data, data + len);
        for (size_t i = 0; i + 1 < len; i += 2) {
            std::swap(scratch[i], scratch[i + 1]);
        }
        src = scratch.data();
    }
    const size_t pixels = size_t(w) * size_t(h);
    u8* img = static_cast<u8*>(std::malloc(pixels * 4));
    if (img == nullptr) {
        return nullptr;
    }
    // A small top level with mips sits inside a larger surface, one tile further along.
    int col0 = 0;
    int row0 = 0;
    if (mips > 1 && (w < h ? w : h) <= 16) {
        // Offsets count elements: 16 texels, or 4 blocks of 4 texels. A 16 x 16 picture with mips
        // takes the column offset, a 16 x 8 one the row offset.
        const int off = fmt == KLTEX_8888 ? 16 : 4;
        (w > h ? row0 : col0) = off;
    }
    if (fmt == KLTEX_8888) {
        klUntile(src, len, w, h, 4, col0, row0, img);
        // Without the swap a texel arrives as A, R, G, B and rotates by one byte; after the pair
        // swap above it is B, G, R, A, and exchanging red and blue is enough.
        if (swap == 0) {
            for (size_t i = 0; i < pixels; i++) {
                u8* p = img + i * 4;
                const u8 b0 = p[0];
                p[0] = p[1];
                p[1] = p[2];
                p[2] = p[3];
                p[3] = b0;
            }
        } else {
            for (size_t i = 0; i < pixels; i++) {
                u8* p = img + i * 4;
                std::swap(p[0], p[2]);
            }
        }
        return img;
    }
    const int bw = (w + 3) / 4;
    const int bh = (h + 3) / 4;
    const size_t bpb = fmt == KLTEX_DXT1 ? 8 : 16;
    std::vector<u8> blocks(size_t(bw) * size_t(bh) * bpb);
    klUntile(src, len, bw, bh, int(bpb), col0, row0, blocks.data());
    u8 texels[64];
    for (int by = 0; by < bh; by++) {
        for (int bx = 0; bx < bw; bx++) {
            const u8* blk = blocks.data() + (size_t(by) * size_t(bw) + size_t(bx)) * bpb;
            if (fmt == KLTEX_DXT1) {
                klDxtColor(blk, 0, texels);
            } else {
                klDxtColor(blk + 8, 1, texels);
                if (fmt == KLTEX_DXT3) {
                    dxtAlpha3(blk, texels);
                } else {
                    dxtAlpha5(blk, texels);
                }
            }
            const int x0 = bx * 4;
            const int y0 = by * 4;
            const int cw = w - x0 < 4 ? w - x0 : 4;
            const int ch = h - y0 < 4 ? h - y0 : 4;
            for (int r = 0; r < ch; r++) {
                std::memcpy(img + ((size_t(y0 + r) * size_t(w)) + size_t(x0)) * 4, texels + r * 16,
                            size_t(cw) * 4);
            }
        }
    }
    return img;
}

const u8* kltexPool(const KlCaff* c, size_t* outLen) {
    *outLen = 0;
    for (u32 i = c->nf; i-- > 0;) {
        if (isGpu(c, i)) {
            // The last .gpu record decides: when its blob is null the result is null, and earlier
            // ones are not tried.
            const u8* b = klcaffBlob(c, i, outLen);
            if (b == nullptr) {
                *outLen = 0;
            }
            return b;
        }
    }
    return nullptr;
}

int kltexRecord(const KlCaff* c, u32 fi, KlTex* out, u32* start, u32* end) {
    if (fi >= c->nf || c->files[fi].size != kRecLen) {
        return 0;
    }
    size_t n = 0;
    const u8* r = klcaffBlob(c, fi, &n);
    // Eight bytes take in the terminating zero, so a longer word starting with texture is refused.
    // Nothing is written to the outputs before this test passes.
    if (r == nullptr || n != kRecLen || std::memcmp(r, "texture", 8) != 0) {
        return 0;
    }
    std::memset(out, 0, sizeof *out);
    out->index = fi;
    out->swap = r[26] & 1;
    out->fmt = r[27] & 63;
    out->w = be16(r + 36);
    out->h = be16(r + 38);
    out->mips = r[48];
    *start = be32(r + 40);
    *end = be32(r + 44);
    return 1;
}

const u8* kltexTexels(const KlCaff* c, u32 fi, const u8* pool, size_t poolLen, size_t* outLen) {
    for (u32 j = fi + 1; j <= fi + 2 && j < c->nf; j++) {
        if (c->files[j].name == c->files[fi].name && isGpu(c, j)) {
            const u8* b = klcaffBlob(c, j, outLen);
            if (b != nullptr) {
                return b;
            }
            break;
        }
    }
    KlTex t;
    u32 start = 0;
    u32 end = 0;
    // The bounds are the record's own numbers, so an empty, reversed or overlong slice gives no
    // texels instead of a pointer outside the pool.
    if (pool != nullptr && kltexRecord(c, fi, &t, &start, &end) && start < end && end <= poolLen) {
        *outLen = end - start;
        return pool + start;
    }
    *outLen = 0;
    return nullptr;
}

int kltexNext(const KlCaff* c, u32* cursor, KlTex* out) {
    size_t poolLen = 0;
    const u8* pool = kltexPool(c, &poolLen);
    for (u32 i = *cursor; i < c->nf; i++) {
        u32 start = 0;
        u32 end = 0;
        if (!kltexRecord(c, i, out, &start, &end)) {
            continue;
        }
        // A record without texels is still returned, with gpu null, so the caller has to check.
        out->gpu = kltexTexels(c, i, pool, poolLen, &out->gpulen);
        const u32 ni = c->files[i].name;
        const char* nm = klcaffName(c, ni);
        if (nm != nullptr) {
            std::snprintf(out->name, sizeof out->name, "%s", baseName(nm));
        } else {
            std::snprintf(out->name, sizeof out->name, "asset%u", ni);
        }
        // Index 0 has no predecessor, and subtracting would wrap; aname then keeps the empty
        // string kltexRecord left.
        const char* an = ni > 0 ? klcaffName(c, ni - 1) : nullptr;
        if (an != nullptr) {
            std::snprintf(out->aname, sizeof out->aname, "%s", baseName(an));
        }
        *cursor = i + 1;
        return 1;
    }
    *cursor = c->nf;
    return 0;
}
