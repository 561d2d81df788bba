/*
 * Encodes display lists for tests and puts them, with their vertices and matrices, in console
 * memory. DlBuilder's methods pack their arguments into a pair of 64-bit words and append them
 * through raw(), so calls chain and commands keep call order; some commands take two or three
 * entries. Nothing reaches console memory until place() copies the finished list into a GfxArena,
 * whose addresses are what other commands take as operands. Data a list points to is therefore
 * placed first, and its address passed to the builder.
 */
#include "gfx_builder.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"

namespace tst {

namespace {
bool s_dramMapped = false;

// The opcode sits in bits 24-31 and the upper 32 bits stay zero; operand bits above 24 are cut off
// so they can't alter the opcode.
u64 cmdW0(u8 opcode, u32 low24) {
    return static_cast<u64>(opcode) << 24 | (low24 & 0xFFFFFF);
}
// Keeps the low n bits of v and moves them to bit lo: field(5, 4, 12) is 0x50. Values too large
// are cut without notice, and n must stay below 32 for the shift to be defined.
u32 field(u32 v, int lo, int n) {
    return (v & ((1u << n) - 1)) << lo;
}
// Each channel is widened before its shift: as an int, a red of 128 or more would reach the sign
// bit and spread into the upper half of the word.
u64 rgba(u8 r, u8 g, u8 b, u8 a) {
    return static_cast<u64>(r) << 24 | static_cast<u64>(g) << 16 | static_cast<u64>(b) << 8 | a;
}
} // namespace

// Shares the memory fixtures' mapping, so a test may use both.
void ensureConsoleMemory() {
    if (!s_dramMapped) {
        mapConsoleMemory();
        s_dramMapped = true;
    }
}

// Maps the memory up front, so blocks can be written through host() as soon as they are handed
// out.
GfxArena::GfxArena(u32 base) : next_(base) {
    ensureConsoleMemory();
}

// Rounds up with a mask, so align must be a power of two: from 0x70400005 with 16, the block
// starts at 0x70400010. Blocks are not given back, and a zero-byte request returns an address the
// next block may share.
u32 GfxArena::alloc(size_t bytes, size_t align) {
    next_ = static_cast<u32>((next_ + align - 1) & ~(align - 1));
    const u32 a = next_;
    next_ += static_cast<u32>(bytes);
    return a;
}

void* GfxArena::host(u32 addr) const {
    return osPhysicalToVirtual(addr);
}

u32 GfxArena::putBytes(const void* data, size_t n) {
    const u32 a = alloc(n);
    std::memcpy(host(a), data, n);
    return a;
}

u32 putWhiteVertices(GfxArena& arena, const std::vector<std::array<s16, 3>>& points) {
    std::vector<Vtx> v(points.size());
    for (size_t i = 0; i < points.size(); i++) {
        std::memset(&v[i], 0, sizeof(Vtx));
        v[i].ob[0] = points[i][0], v[i].ob[1] = points[i][1], v[i].ob[2] = points[i][2];
        v[i].cn[0] = v[i].cn[1] = v[i].cn[2] = v[i].cn[3] = 255;
    }
    return arena.putArray(v);
}

// Words 0-7 take the integer halves and words 8-15 the fractions, two elements to a word with the
// even one on top. 1.5 becomes 0x18000, split into 1 and 0x8000; -0.5 becomes 0xFFFF8000, split
// into 0xFFFF and 0x8000. Elements must lie within the 16.16 range, or the conversion to s32 is
// undefined.
Mtx toFixedMtx(const float m[4][4]) {
    Mtx r;
    s32* w = &r.m[0][0];
    // The halves are ORed in below, so the words have to start at zero.
    for (int i = 0; i < 16; i++) {
        w[i] = 0;
    }
    for (int e = 0; e < 16; e++) {
        const s32 v = static_cast<s32>(m[e / 4][e % 4] * 65536.0f);
        const u32 ip = static_cast<u32>(v) >> 16, fp = static_cast<u32>(v) & 0xFFFF;
        u32& iw = reinterpret_cast<u32&>(w[e / 2]);
        u32& fw = reinterpret_cast<u32&>(w[8 + e / 2]);
        if (e & 1) {
            iw |= ip, fw |= fp;
        } else {
            iw |= ip << 16, fw |= fp << 16;
        }
    }
    return r;
}

// The two cycles' selectors are interleaved across both words. Each is cut to its field's width,
// so 31 given for the 4-bit colour a is stored as 15.
void combineWords(const CombineSel& c1, const CombineSel& c2, u64* w0, u64* w1) {
    // w0: a1 20-23, c1 15-19, Aa1 12-14, Ac1 9-11, a2 5-8, c2 0-4.
    *w0 = cmdW0(GFX_OP_COMBINE, field(c1.a, 20, 4) | field(c1.c, 15, 5) | field(c1.Aa, 12, 3) |
                                    field(c1.Ac, 9, 3) | field(c2.a, 5, 4) | field(c2.c, 0, 5));
    // w1: b1 28-31, b2 24-27, Aa2 21-23, Ac2 18-20, d1 15-17, Ab1 12-14, Ad1 9-11, d2 6-8, Ab2 3-5, Ad2 0-2.
    *w1 = field(c1.b, 28, 4) | field(c2.b, 24, 4) | field(c2.Aa, 21, 3) | field(c2.Ac, 18, 3) |
          field(c1.d, 15, 3) | field(c1.Ab, 12, 3) | field(c1.Ad, 9, 3) | field(c2.d, 6, 3) |
          field(c2.Ab, 3, 3) | field(c2.Ad, 0, 3);
}

DlBuilder& DlBuilder::raw(u64 w0, u64 w1) {
    cmds_.push_back({w0, w1});
    return *this;
}
DlBuilder& DlBuilder::op(u8 opcode, u32 low24, u64 w1) {
    return raw(cmdW0(opcode, low24), w1);
}
DlBuilder& DlBuilder::matrix(u8 params, u64 addr) {
    return op(GFX_OP_MATRIX, field(params, 16, 8), addr);
}
DlBuilder& DlBuilder::moveMem(u8 index, u64 addr) {
    return op(GFX_OP_MOVE_MEM, field(index, 16, 8), addr);
}
// The first slot has four bits, so it must be 0-15; count 4 from slot 2 gives operand bits
// 0x20040.
DlBuilder& DlBuilder::vertices(u32 count, u32 first, u64 addr) {
    return op(GFX_OP_VERTEX, field(first, 16, 4) | field(count, 4, 12), addr);
}
DlBuilder& DlBuilder::call(u64 addr) {
    return op(GFX_OP_DL, 0, addr);
}
// Bit 16 is all that differs from call(): it makes the jump one without a return to this list.
DlBuilder& DlBuilder::branch(u64 addr) {
    return op(GFX_OP_DL, 1u << 16, addr);
}
// This command holds vertex numbers times ten, so vertex 3 is written as 30 and 25 is the highest
// that fits a byte.
DlBuilder& DlBuilder::tri1(u8 a, u8 b, u8 c) {
    return op(GFX_OP_TRI1, 0, field(a * 10u, 16, 8) | field(b * 10u, 8, 8) | field(c * 10u, 0, 8));
}
// Triangle k has its first two corners in byte k of w1 and its third in nibble k of w0. For k = 1,
// corners 1, 2, 3 add 0x2100 to w1 and 0x30 to w0. Corners are plain numbers here, 0 to 15, not
// multiplied as in tri1().
DlBuilder& DlBuilder::tri4(const u8 idx[4][3]) {
    u32 w0 = 0;
    u64 w1 = 0;
    for (int k = 0; k < 4; k++) {
        w1 |= static_cast<u64>(field(idx[k][0], 8 * k, 4) | field(idx[k][1], 8 * k + 4, 4));
        w0 |= field(idx[k][2], 4 * k, 4);
    }
    return op(GFX_OP_TRI4, w0, w1);
}
DlBuilder& DlBuilder::clearGeometry(u32 bits) {
    return op(GFX_OP_CLEAR_GEOMETRY, 0, bits);
}
DlBuilder& DlBuilder::setGeometry(u32 bits) {
    return op(GFX_OP_SET_GEOMETRY, 0, bits);
}
DlBuilder& DlBuilder::end() {
    return op(GFX_OP_END);
}
// The bits go in unshifted, so the caller passes them already in their place in the mode word.
DlBuilder& DlBuilder::otherModeL(u32 shift, u32 len, u32 bits) {
    return op(GFX_OP_OTHER_MODE_L, field(shift, 8, 8) | field(len, 0, 8), bits);
}
DlBuilder& DlBuilder::otherModeH(u32 shift, u32 len, u32 bits) {
    return op(GFX_OP_OTHER_MODE_H, field(shift, 8, 8) | field(len, 0, 8), bits);
}
// The lowest bit, set here in every case, switches texturing on.
DlBuilder& DlBuilder::texture(u16 s, u16 t, u32 level, u32 tile) {
    return op(GFX_OP_TEXTURE, field(level, 11, 3) | field(tile, 8, 3) | 1, static_cast<u64>(s) << 16 | t);
}
DlBuilder& DlBuilder::moveWord(u32 index, u32 offset, u64 value) {
    return op(GFX_OP_MOVE_WORD, field(offset, 8, 16) | field(index, 0, 8), value);
}
// Segment entries are addressed by byte, four apart: segment 5 is at offset 20.
DlBuilder& DlBuilder::segment(u32 seg, u64 value) {
    return moveWord(GFX_MW_SEGMENT, seg * 4, value);
}
// The ambient light counts as one more, at 32 bytes each: n = 1 gives 0x80000040.
DlBuilder& DlBuilder::numLights(u32 n) {
    return moveWord(GFX_MW_NUM_LIGHTS, 0, 0x80000000u + (n + 1) * 32);
}
// Passing through u16 stops a negative offset from sign-extending over the multiplier: fog(1, -1)
// is 0x1FFFF.
DlBuilder& DlBuilder::fog(s16 mul, s16 offset) {
    return moveWord(GFX_MW_FOG, 0, static_cast<u64>(static_cast<u16>(mul)) << 16 | static_cast<u16>(offset));
}
DlBuilder& DlBuilder::popMatrix() {
    return op(GFX_OP_POP_MATRIX, 0, 64);
}
DlBuilder& DlBuilder::noop(u32 tag) {
    return op(GFX_OP_NOOP, 0, tag);
}
// Appends three entries, which must stay together: the corners, the start coordinates, then the
// steps. The lower right corner goes in the first word, the reverse of scissor(). Corners are in
// quarter pixels, 12 bits each.
DlBuilder& DlBuilder::texRect(u32 ulx, u32 uly, u32 lrx, u32 lry, u32 tile, s16 s, s16 t, s16 dsdx, s16 dtdy,
                              bool flip) {
    op(flip ? GFX_OP_TEXRECT_FLIP : GFX_OP_TEXRECT, field(lrx, 12, 12) | field(lry, 0, 12),
       field(tile, 24, 3) | field(ulx, 12, 12) | field(uly, 0, 12));
    op(GFX_OP_HALF_2, 0, static_cast<u64>(static_cast<u16>(s)) << 16 | static_cast<u16>(t));
    return op(GFX_OP_HALF_3, 0, static_cast<u64>(static_cast<u16>(dsdx)) << 16 | static_cast<u16>(dtdy));
}
DlBuilder& DlBuilder::scissor(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    return op(GFX_OP_SCISSOR, field(ulx, 12, 12) | field(uly, 0, 12), field(lrx, 12, 12) | field(lry, 0, 12));
}
DlBuilder& DlBuilder::otherMode(u32 high24, u32 low) {
    return op(GFX_OP_OTHER_MODE, high24, low);
}
// Takes whole palette positions, unlike loadTile(): ten bits placed two higher leave the fraction
// zero, so 255 encodes as 255 << 2 would in a 12-bit field.
DlBuilder& DlBuilder::loadPalette(u32 tile, u32 sl, u32 tl, u32 sh, u32 th) {
    return op(GFX_OP_LOAD_PALETTE, field(sl, 14, 10) | field(tl, 2, 10),
              field(tile, 24, 3) | field(sh, 14, 10) | field(th, 2, 10));
}
DlBuilder& DlBuilder::tileSize(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt) {
    return op(GFX_OP_TILE_SIZE, field(uls, 12, 12) | field(ult, 0, 12),
              field(tile, 24, 3) | field(lrs, 12, 12) | field(lrt, 0, 12));
}
// The upper left corner is left at zero, so a block load starts at the image address itself.
DlBuilder& DlBuilder::loadBlock(u32 tile, u32 lrs, u32 dxt) {
    return op(GFX_OP_LOAD_BLOCK, 0, field(tile, 24, 3) | field(lrs, 12, 12) | field(dxt, 0, 12));
}
DlBuilder& DlBuilder::loadTile(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt) {
    return op(GFX_OP_LOAD_TILE, field(uls, 12, 12) | field(ult, 0, 12),
              field(tile, 24, 3) | field(lrs, 12, 12) | field(lrt, 0, 12));
}
DlBuilder& DlBuilder::setTile(u32 fmt, u32 siz, u32 line, u32 tmem, u32 tile, u32 palette, u32 cmt, u32 maskt,
                              u32 shiftt, u32 cms, u32 masks, u32 shifts) {
    return op(GFX_OP_SET_TILE, field(fmt, 21, 3) | field(siz, 19, 2) | field(line, 9, 9) | field(tmem, 0, 9),
              field(tile, 24, 3) | field(palette, 20, 4) | field(cmt, 18, 2) | field(maskt, 14, 4) |
                  field(shiftt, 10, 4) | field(cms, 8, 2) | field(masks, 4, 4) | field(shifts, 0, 4));
}
DlBuilder& DlBuilder::fillRect(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    return op(GFX_OP_FILL_RECT, field(lrx, 12, 12) | field(lry, 0, 12),
              field(ulx, 12, 12) | field(uly, 0, 12));
}
// Fills both halves of the 32-bit fill value with the same 16-bit pixel: 0xF801 becomes
// 0xF801F801.
DlBuilder& DlBuilder::fillColor(u16 rgba5551) {
    return op(GFX_OP_FILL_COLOR, 0, static_cast<u64>(rgba5551) << 16 | rgba5551);
}
DlBuilder& DlBuilder::fogColor(u8 r, u8 g, u8 b, u8 a) {
    return op(GFX_OP_FOG_COLOR, 0, rgba(r, g, b, a));
}
DlBuilder& DlBuilder::primColor(u8 minLevel, u8 fraction, u8 r, u8 g, u8 b, u8 a) {
    return op(GFX_OP_PRIM_COLOR, field(minLevel, 8, 8) | fraction, rgba(r, g, b, a));
}
DlBuilder& DlBuilder::envColor(u8 r, u8 g, u8 b, u8 a) {
    return op(GFX_OP_ENV_COLOR, 0, rgba(r, g, b, a));
}
// Goes through raw() because combineWords() has already put the opcode in w0.
DlBuilder& DlBuilder::combine(const CombineSel& c1, const CombineSel& c2) {
    u64 w0, w1;
    combineWords(c1, c2, &w0, &w1);
    return raw(w0, w1);
}
DlBuilder& DlBuilder::textureImage(u32 fmt, u32 siz, u32 widthMinus1, u64 addr) {
    return op(GFX_OP_TEXTURE_IMAGE, field(fmt, 21, 3) | field(siz, 19, 2) | field(widthMinus1, 0, 10), addr);
}
DlBuilder& DlBuilder::depthImage(u64 addr) {
    return op(GFX_OP_DEPTH_IMAGE, 0, addr);
}
DlBuilder& DlBuilder::colorImage(u64 addr) {
    return op(GFX_OP_COLOR_IMAGE, 0, addr);
}
DlBuilder& DlBuilder::drawTarget(u64 fb) {
    return op(GFX_OP_DRAW_TARGET, 0, fb);
}
DlBuilder& DlBuilder::textureFromFb(u32 fb) {
    return op(GFX_OP_TEXTURE_FROM_FB, 0, fb);
}
DlBuilder& DlBuilder::forgetTextures(u64 addr) {
    return op(GFX_OP_FORGET_TEXTURES, 0, addr);
}
// Corners are 24-bit two's complement, so -4 is written as 0xFFFFFC; tile and flip use the bits
// above lry. The second and third entries carry bare operands without an opcode, so a reader has
// to take all three as one command.
DlBuilder& DlBuilder::wideTexRect(s32 ulx, s32 uly, s32 lrx, s32 lry, u32 tile, bool flip, s16 s, s16 t,
                                  s16 dsdx, s16 dtdy) {
    op(GFX_OP_WIDE_TEXRECT, static_cast<u32>(lrx) & 0xFFFFFF,
       (static_cast<u32>(lry) & 0xFFFFFF) | field(tile, 24, 3) | field(flip ? 1 : 0, 27, 1));
    raw(static_cast<u32>(ulx) & 0xFFFFFF, static_cast<u32>(uly) & 0xFFFFFF);
    return raw(static_cast<u64>(static_cast<u16>(s)) << 16 | static_cast<u16>(t),
               static_cast<u64>(static_cast<u16>(dsdx)) << 16 | static_cast<u16>(dtdy));
}
// Two entries, the second again without an opcode.
DlBuilder& DlBuilder::wideFillRect(s32 ulx, s32 uly, s32 lrx, s32 lry) {
    op(GFX_OP_WIDE_FILL_RECT, static_cast<u32>(lrx) & 0xFFFFFF, static_cast<u32>(lry) & 0xFFFFFF);
    return raw(static_cast<u32>(ulx) & 0xFFFFFF, static_cast<u32>(uly) & 0xFFFFFF);
}
DlBuilder& DlBuilder::grayscale(bool on) {
    return op(GFX_OP_GRAYSCALE, 0, on ? 1 : 0);
}
DlBuilder& DlBuilder::extraGeometry(u32 keep, u32 set) {
    return op(GFX_OP_EXTRA_GEOMETRY, keep, set);
}
DlBuilder& DlBuilder::grayscaleColor(u8 r, u8 g, u8 b, u8 a) {
    return op(GFX_OP_GRAYSCALE_COLOR, 0, rgba(r, g, b, a));
}
DlBuilder& DlBuilder::copyFb(u32 dst, u32 src, bool useBack, s16 left, s16 top) {
    return op(GFX_OP_COPY_FB, field(dst, 0, 11) | field(src, 11, 11) | field(useBack ? 1 : 0, 22, 1),
              static_cast<u64>(static_cast<u16>(left)) << 16 | static_cast<u16>(top));
}
DlBuilder& DlBuilder::imageRect(u32 tile, u16 width, u16 height, s16 ulx, s16 uly, s16 s0, s16 t0, s16 lrx,
                                s16 lry, s16 s1, s16 t1) {
    // Both halves lose their sign extension here, so a negative low half can't overwrite the high
    // one.
    auto pair = [](s16 hi, s16 lo) {
        return static_cast<u64>(static_cast<u16>(hi)) << 16 | static_cast<u16>(lo);
    };
    op(GFX_OP_IMAGE_RECT, field(tile, 0, 3), static_cast<u64>(width) << 16 | height);
    raw(pair(ulx, uly), pair(s0, t0));
    return raw(pair(lrx, lry), pair(s1, t1));
}
DlBuilder& DlBuilder::flush() {
    return op(GFX_OP_FLUSH);
}
DlBuilder& DlBuilder::clearDepth() {
    return op(GFX_OP_CLEAR_DEPTH);
}
DlBuilder& DlBuilder::subpixel(s16 x, s16 y) {
    return op(GFX_OP_SUBPIXEL, static_cast<u16>(x), static_cast<u16>(y));
}
DlBuilder& DlBuilder::hudScale(u16 scale88, s16 ax, s16 ay) {
    return op(GFX_OP_HUD_SCALE, scale88, static_cast<u64>(static_cast<u16>(ax)) << 16 | static_cast<u16>(ay));
}
// The fields differ from vertices(): eight bits for the first slot and sixteen for the count,
// starting at bit 0.
DlBuilder& DlBuilder::floatVertices(u32 count, u32 first, u64 addr) {
    return op(GFX_OP_FLOAT_VERTEX, field(first, 16, 8) | field(count, 0, 16), addr);
}
DlBuilder& DlBuilder::depthBias(s16 bias) {
    return op(GFX_OP_DEPTH_BIAS, 0, static_cast<u16>(bias));
}
// The float travels as its bit pattern, not converted to an integer: 1.0f is sent as 0x3F800000.
DlBuilder& DlBuilder::fogFactor(bool offset, bool linear, float value) {
    u32 b;
    std::memcpy(&b, &value, sizeof(b));
    return op(GFX_OP_FOG_FACTORS, (offset ? 1u : 0u) | (linear ? 2u : 0u), b);
}

// Copies the commands as they are now; those added to the builder later don't reach the placed
// list.
u32 DlBuilder::place(GfxArena& arena) const {
    return arena.putBytes(cmds_.data(), cmds_.size() * sizeof(Gfx_le));
}

// Takes nine values from rng per vertex: three for position, two for texture, four for colour.
// Adding or reordering a draw changes every vertex after it for the same seed. Extent and texture
// bounds must fit s16.
std::vector<Vtx> seededVertices(Lcg& rng, int n, int extent, int tcLo, int tcHi) {
    std::vector<Vtx> verts(static_cast<size_t>(n));
    for (Vtx& v : verts) {
        for (s16& o : v.ob) {
            o = static_cast<s16>(rng.range(-extent, extent));
        }
        v.tc[0] = static_cast<s16>(rng.range(tcLo, tcHi));
        v.tc[1] = static_cast<s16>(rng.range(tcLo, tcHi));
        for (u8& c : v.cn) {
            c = static_cast<u8>(rng.next());
        }
    }
    return verts;
}

DlBuilder textureThrashList(u32 at, u32 count, bool loopBack) {
    const CombineSel texel = {15, 15, 31, 1, 7, 7, 7, 1}; // colour and alpha = texel 0
    DlBuilder b;
    b.combine(texel, texel).otherMode(0, 0);
    // Tile 7 is for loading and tile 0 for drawing, both at the same texture memory. A row of 64
    // two-byte texels is 128 bytes, hence a line of 16 eight-byte words.
    b.setTile(0, 2, 16, 0, 7, 0, 0, 0, 0, 0, 0, 0).setTile(0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    b.tileSize(0, 0, 0, 63 << 2, 127 << 2);
    // Five setup commands of 16 bytes come first, so the loop starts at at + 80 and the setup
    // isn't repeated. The address is absolute: placed anywhere else, the list would branch to the
    // wrong spot.
    const u32 loop = at + static_cast<u32>(b.size() * sizeof(Gfx_le));
    for (u32 k = 0; k < count; k++) {
        // Each image is 64 * 128 * 2 = 16384 bytes. With 1025 of them the last ends at 8 * 1024 +
        // 16384 = 24576, still inside the list's own bytes; a small count reads past the list's
        // end, which must be mapped too.
        b.textureImage(0, 2, 63, at + 8 * k).loadTile(7, 0, 0, 63 << 2, 127 << 2);
        b.texRect(0, 0, 8 << 2, 8 << 2, 0, 0, 0, 1 << 10, 1 << 10); // a corner of it: little fill
    }
    if (loopBack) {
        b.branch(loop);
    }
    // With loopBack the end command stands after the branch and isn't reached, so whatever runs
    // the list needs its own way to stop.
    return b.end();
}

} // namespace tst
