#pragma once
// Display-list fixtures: console memory to put them in, and a builder that writes Gfx_le
// commands field by field (the encodings are written out here from the command table, so
// tests compare the interpreter against an independent encoder).
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "PR/gbi.h"
#include "types.h"

namespace tst {

// Maps console memory once per process (later calls do nothing).
void ensureConsoleMemory();

// Hands out aligned blocks of console memory from `base` upward (console addresses).
class GfxArena {
  public:
    explicit GfxArena(u32 base = 0x70400000);
    u32 alloc(size_t bytes, size_t align = 16);
    void* host(u32 addr) const;
    u32 putBytes(const void* data, size_t n);
    template <typename T> u32 put(const T& v) { return putBytes(&v, sizeof(T)); }
    template <typename T> u32 putArray(const std::vector<T>& v) {
        return putBytes(v.data(), v.size() * sizeof(T));
    }

  private:
    u32 next_;
};

// A seeded sequence for fixtures that draw many made-up vertices (the same seed, the same
// values on every machine).
struct Lcg {
    u32 s;
    u32 next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<u32>(hi - lo + 1)); }
};

// n console vertices from `rng`: each position's coordinates in [-extent, extent], texture
// coordinates in [tcLo, tcHi], any colour (drawn in that order, vertex by vertex).
std::vector<Vtx> seededVertices(Lcg& rng, int n, int extent, int tcLo, int tcHi);

// Opaque white vertices at `points` (x, y, z each) in the arena; their console address.
u32 putWhiteVertices(GfxArena& arena, const std::vector<std::array<s16, 3>>& points);

// A console fixed-point matrix from floats (row by row), 16.16 with the console's split of
// integer and fraction halves.
Mtx toFixedMtx(const float m[4][4]);
// Combine words for cycle 1 / cycle 2 selectors (colour a, b, c, d and alpha a, b, c, d).
struct CombineSel {
    u32 a, b, c, d, Aa, Ab, Ac, Ad;
};
void combineWords(const CombineSel& c1, const CombineSel& c2, u64* w0, u64* w1);

class DlBuilder {
  public:
    DlBuilder& raw(u64 w0, u64 w1);
    DlBuilder& op(u8 opcode, u32 low24 = 0, u64 w1 = 0);

    // Console commands.
    DlBuilder& matrix(u8 params, u64 addr);
    DlBuilder& moveMem(u8 index, u64 addr);
    DlBuilder& vertices(u32 count, u32 first, u64 addr);
    DlBuilder& call(u64 addr);
    DlBuilder& branch(u64 addr);
    DlBuilder& tri1(u8 a, u8 b, u8 c);
    DlBuilder& tri4(const u8 idx[4][3]);
    DlBuilder& clearGeometry(u32 bits);
    DlBuilder& setGeometry(u32 bits);
    DlBuilder& end();
    DlBuilder& otherModeL(u32 shift, u32 len, u32 bits);
    DlBuilder& otherModeH(u32 shift, u32 len, u32 bits);
    DlBuilder& texture(u16 s, u16 t, u32 level, u32 tile);
    DlBuilder& moveWord(u32 index, u32 offset, u64 value);
    DlBuilder& segment(u32 seg, u64 value);
    DlBuilder& numLights(u32 n); // n directional lights plus the ambient
    DlBuilder& fog(s16 mul, s16 offset);
    DlBuilder& popMatrix();
    DlBuilder& noop(u32 tag);
    DlBuilder& texRect(u32 ulx, u32 uly, u32 lrx, u32 lry, u32 tile, s16 s, s16 t, s16 dsdx, s16 dtdy,
                       bool flip = false);
    DlBuilder& scissor(u32 ulx, u32 uly, u32 lrx, u32 lry);
    DlBuilder& otherMode(u32 high24, u32 low);
    DlBuilder& loadPalette(u32 tile, u32 sl, u32 tl, u32 sh, u32 th);
    DlBuilder& tileSize(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt);
    DlBuilder& loadBlock(u32 tile, u32 lrs, u32 dxt);
    DlBuilder& loadTile(u32 tile, u32 uls, u32 ult, u32 lrs, u32 lrt);
    DlBuilder& setTile(u32 fmt, u32 siz, u32 line, u32 tmem, u32 tile, u32 palette, u32 cmt, u32 maskt,
                       u32 shiftt, u32 cms, u32 masks, u32 shifts);
    DlBuilder& fillRect(u32 ulx, u32 uly, u32 lrx, u32 lry);
    DlBuilder& fillColor(u16 rgba5551);
    DlBuilder& fogColor(u8 r, u8 g, u8 b, u8 a);
    DlBuilder& primColor(u8 minLevel, u8 fraction, u8 r, u8 g, u8 b, u8 a);
    DlBuilder& envColor(u8 r, u8 g, u8 b, u8 a);
    DlBuilder& combine(const CombineSel& c1, const CombineSel& c2);
    DlBuilder& textureImage(u32 fmt, u32 siz, u32 widthMinus1, u64 addr);
    DlBuilder& depthImage(u64 addr);
    DlBuilder& colorImage(u64 addr);

    // The port's commands.
    DlBuilder& drawTarget(u64 fb);
    DlBuilder& textureFromFb(u32 fb);
    DlBuilder& forgetTextures(u64 addr);
    DlBuilder& wideTexRect(s32 ulx, s32 uly, s32 lrx, s32 lry, u32 tile, bool flip, s16 s, s16 t, s16 dsdx,
                           s16 dtdy);
    DlBuilder& wideFillRect(s32 ulx, s32 uly, s32 lrx, s32 lry);
    DlBuilder& grayscale(bool on);
    DlBuilder& extraGeometry(u32 keep, u32 set);
    DlBuilder& grayscaleColor(u8 r, u8 g, u8 b, u8 a);
    DlBuilder& copyFb(u32 dst, u32 src, bool useBack, s16 left, s16 top);
    DlBuilder& imageRect(u32 tile, u16 width, u16 height, s16 ulx, s16 uly, s16 s0, s16 t0, s16 lrx, s16 lry,
                         s16 s1, s16 t1);
    DlBuilder& flush();
    DlBuilder& clearDepth();
    DlBuilder& subpixel(s16 x, s16 y);
    DlBuilder& hudScale(u16 scale88, s16 ax, s16 ay);
    DlBuilder& floatVertices(u32 count, u32 first, u64 addr);
    DlBuilder& depthBias(s16 bias);
    DlBuilder& fogFactor(bool offset, bool linear, float value);

    const std::vector<Gfx_le>& commands() const { return cmds_; }
    size_t size() const { return cmds_.size(); }
    // Copies the list into the arena; returns its console address.
    u32 place(GfxArena& arena) const;

  private:
    std::vector<Gfx_le> cmds_;
};

// A list that thrashes the texture cache: it loads and draws (an 8 x 8 corner of each, so that
// its fill weighs little) `count` 64 x 128 RGBA16 textures whose images lie 8 bytes apart from
// `at` on (the list's own bytes and those after them), then
// branches back to the first load (or ends, without loopBack). Meant to be placed at `at`; 80
// bytes per texture.
DlBuilder textureThrashList(u32 at, u32 count = 1025, bool loopBack = true);

} // namespace tst
