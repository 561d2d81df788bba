// Texture records and texel decoding: tiled addresses worked by hand, DXT colour and alpha
// rules, small packed mips, edges, swaps, both texel sources of the record walk. DXT3/5 alpha
// is also checked against libsquish on random blocks.
#include "kelm/kelmtex.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "caff_builder.h"

namespace {

// Checks texture decoding and the walk over texture records against values worked by hand and
// against libsquish. The decoding tests build tiled input with the tst helpers, run it through
// decode, which hands the returned pixels to an owning Image, and read texels back as packed RGBA
// words. Untiling and colour blocks are also called directly, so that a wrong address can be told
// from a wrong palette. The walk tests build a small container in memory, open it through Walk and
// pass one cursor from call to call of kltexNext, which moves it past the record it returned.
struct FreeDeleter {
    void operator()(u8* p) const { std::free(p); }
};
using Image = std::unique_ptr<u8, FreeDeleter>;

// Passes the string's own length, so a test can hand over too few bytes on purpose. A refused
// decode gives an Image that compares equal to nullptr, hence the null checks before texels are
// read.
Image decode(const std::string& d, int fmt, int w, int h, int swap = 0, int mips = 1) {
    return Image(kltexDecode(reinterpret_cast<const u8*>(d.data()), d.size(), fmt, w, h, swap, mips));
}

// Rows are packed without padding, so w must be the decoded width: in a 13-wide image (12, 12)
// starts at byte (12 * 13 + 12) * 4 = 672. Red ends up in the top byte and alpha in the low one;
// the coordinates are not checked.
uint32_t texel(const Image& img, int w, int x, int y) {
    const u8* p = img.get() + (size_t(y) * size_t(w) + size_t(x)) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

TEST(KelmTex, UntileAddressesWorkedByHand) {
    // A surface whose every 4-byte word holds its own byte address, so the first word copied
    // for an element names the address it was read from.
    std::vector<u8> surface(16384);
    for (size_t i = 0; i < surface.size(); i += 4) {
        const uint32_t a = uint32_t(i);
        std::memcpy(surface.data() + i, &a, 4);
    }
    struct Case {
        int col, row, width, bpe;
        uint32_t addr;
    };
    // At 4 bytes an element, a 32 x 32 tile fills 4096 bytes, so column 32 starts the next tile at
    // 4096. Inside a tile the order is neither by row nor by column: row 1 is at 16, column 8 at
    // 64.
    const Case cases[] = {
        {0, 0, 8, 4, 0},    {1, 0, 8, 4, 4},     {8, 0, 16, 4, 64},    {0, 1, 8, 4, 16},  {0, 2, 8, 4, 256},
        {0, 8, 8, 4, 1152}, {0, 16, 8, 4, 2048}, {32, 0, 64, 4, 4096}, {1, 0, 8, 8, 8},   {2, 0, 8, 8, 32},
        {0, 1, 8, 8, 16},   {1, 1, 8, 8, 24},    {1, 0, 8, 16, 32},    {0, 1, 8, 16, 16},
    };
    for (const Case& c : cases) {
        std::vector<u8> out(size_t(c.width) * size_t(c.bpe));
        // Starting the copy at (col, row) puts that element first in out. The case {8, 0, 16, 4}
        // copies 16 - 8 = 8 elements and must find address 64 first, where a linear layout would
        // give 8 * 4 = 32.
        klUntile(surface.data(), surface.size(), c.width - c.col, 1, c.bpe, c.col, c.row, out.data());
        uint32_t got = 0;
        std::memcpy(&got, out.data(), 4);
        EXPECT_EQ(got, c.addr) << "col " << c.col << " row " << c.row << " bpe " << c.bpe;
    }
    // Elements whose bytes pass the end of the data read as zeros.
    u8 out[8];
    std::memset(out, 0xEE, sizeof out);
    klUntile(surface.data(), 24, 1, 1, 8, 0, 1, out);
    EXPECT_EQ(out[0], 16) << "bytes 16..23 lie inside 24";
    // One byte less and the whole element must be zero, not just its last byte. The call above
    // left 16 and 20 in out, so the zeros have to be written, not merely left alone.
    klUntile(surface.data(), 23, 1, 1, 8, 0, 1, out);
    for (u8 b : out) {
        EXPECT_EQ(b, 0);
    }
}

TEST(KelmTex, DxtColorRules) {
    int idx[16];
    for (int i = 0; i < 16; i++) {
        // Each row of the block uses indices 0 to 3, so each palette entry is checked in four
        // places.
        idx[i] = i & 3;
    }
    struct Case {
        const char* what;
        uint16_t c0, c1;
        // Non-zero keeps four colours even when c0 <= c1. The same endpoints 0x0000 and 0xFFFF
        // appear with both settings: index 2 is the half 0x7F in one and the third 0x55 in the
        // other.
        int force4;
        uint32_t colours[4]; // RGBA of indices 0..3
    };
    // For 0x8410 the fields are 16, 32, 16: 16 * 255 / 31 = 131 (0x83) and 32 * 255 / 63 = 129
    // (0x81). Index 2 is then 2 * 131 / 3 = 87 (0x57), each division dropping its remainder.
    const Case cases[] = {
        {"red over blue, four colours", 0xF800, 0x001F, 0, {0xFF0000FF, 0x0000FFFF, 0xAA0055FF, 0x5500AAFF}},
        {"mid grey expands by floor", 0x8410, 0x0000, 0, {0x838183FF, 0x000000FF, 0x575657FF, 0x2B2B2BFF}},
        {"c0 <= c1: three colours, index 3 black and clear",
         0x0000,
         0xFFFF,
         0,
         {0x000000FF, 0xFFFFFFFF, 0x7F7F7FFF, 0x00000000}},
        {"forced four colours", 0x0000, 0xFFFF, 1, {0x000000FF, 0xFFFFFFFF, 0x555555FF, 0xAAAAAAFF}},
        {"equal endpoints: three colours",
         0x07E0,
         0x07E0,
         0,
         {0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00000000}},
    };
    for (const Case& c : cases) {
        const std::string blk = tst::dxtColorBlock(c.c0, c.c1, idx);
        u8 out[64];
        klDxtColor(reinterpret_cast<const u8*>(blk.data()), c.force4, out);
        for (int i = 0; i < 16; i++) {
            const uint32_t got = (uint32_t(out[i * 4]) << 24) | (uint32_t(out[i * 4 + 1]) << 16) |
                                 (uint32_t(out[i * 4 + 2]) << 8) | out[i * 4 + 3];
            EXPECT_EQ(got, c.colours[i & 3]) << c.what << " texel " << i;
        }
    }
}

TEST(KelmTex, BlockAlphaRules) {
    int zero[16] = {};
    const std::string colour = tst::dxtColorBlock(0xFFFF, 0xFFFF, zero);
    // DXT5: both palettes worked by hand.
    struct Case5 {
        u8 a0, a1;
        u8 pal[8];
    };
    // With a0 > a1 the steps are sevenths: index 2 is (6 * 200 + 100) / 7 = 185. Otherwise they
    // are fifths, (4 * 100 + 200) / 5 = 120, and indices 6 and 7 are fixed at 0 and 255. Equal
    // endpoints take the second form.
    const Case5 cases[] = {
        {200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
        {100, 200, {100, 200, 120, 140, 160, 180, 0, 255}},
        {7, 7, {7, 7, 7, 7, 7, 7, 0, 255}},
    };
    for (const Case5& c : cases) {
        int idx[16];
        for (int i = 0; i < 16; i++) {
            idx[i] = i & 7;
        }
        const Image img =
            decode(tst::tile(tst::dxtAlpha5Block(c.a0, c.a1, idx) + colour, 1, 1, 16), KLTEX_DXT5, 4, 4);
        ASSERT_NE(img, nullptr);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(texel(img, 4, i % 4, i / 4) & 0xFF, c.pal[i & 7])
                << int(c.a0) << "/" << int(c.a1) << " texel " << i;
            EXPECT_EQ(texel(img, 4, i % 4, i / 4) >> 8, 0xFFFFFFu) << "white, forced four colours";
        }
    }
    // DXT3: nibble i times 17, low nibble first.
    int a[16];
    for (int i = 0; i < 16; i++) {
        // Runs through all sixteen nibble values, so both ends are met: 15 * 17 = 255 and 0 * 17 =
        // 0.
        a[i] = 15 - i;
    }
    const Image img = decode(tst::tile(tst::dxtAlpha3Block(a) + colour, 1, 1, 16), KLTEX_DXT3, 4, 4);
    ASSERT_NE(img, nullptr);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(texel(img, 4, i % 4, i / 4) & 0xFF, uint32_t((15 - i) * 17)) << i;
    }
}

TEST(KelmTex, AlphaMatchesLibsquish) {
    // The fixed seed gives the same blocks on each run, so a block number in a failure message can
    // be found again.
    std::mt19937 rng(78);
    for (int fmt : {KLTEX_DXT3, KLTEX_DXT5}) {
        for (int n = 0; n < 200; n++) {
            std::string blk(16, '\0');
            for (char& ch : blk) {
                ch = char(rng() & 0xFF);
            }
            if (n % 3 == 0) {
                std::swap(blk[0], blk[1]); // both DXT5 palette modes come up
            }
            const Image img = decode(tst::tile(blk, 1, 1, 16), fmt, 4, 4);
            ASSERT_NE(img, nullptr);
            squish::u8 ref[64];
            squish::Decompress(ref, blk.data(), fmt == KLTEX_DXT3 ? squish::kDxt3 : squish::kDxt5);
            for (int i = 0; i < 16; i++) {
                // Compares the alpha byte alone; the colour bytes of these random blocks are not
                // looked at.
                ASSERT_EQ(img.get()[i * 4 + 3], ref[i * 4 + 3])
                    << "format " << fmt << " block " << n << " texel " << i;
            }
        }
    }
}

TEST(KelmTex, Texels8888BothByteOrders) {
    // Raw bytes 11 22 33 44: unswapped alpha comes first; swapped, the words are exchanged and
    // the order becomes blue, green, red, alpha.
    const std::string raw = tst::tile(std::string("\x11\x22\x33\x44", 4), 1, 1, 4);
    const Image plain = decode(raw, KLTEX_8888, 1, 1, 0);
    const Image swapped = decode(raw, KLTEX_8888, 1, 1, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(swapped, nullptr);
    // Read as alpha, red, green, blue, the bytes give alpha 11 and colour 22 33 44.
    EXPECT_EQ(texel(plain, 1, 0, 0), 0x22334411u);
    // Exchanging the bytes of each pair turns 11 22 33 44 into 22 11 44 33. Read as blue, green,
    // red, alpha, that is red 44, green 11, blue 22, alpha 33.
    EXPECT_EQ(texel(swapped, 1, 0, 0), 0x44112233u);
}

TEST(KelmTex, SwappedBlocksDecodeLikeTheirUnswappedTwins) {
    std::vector<uint8_t> rgba(16 * 8 * 4);
    std::mt19937 rng(5);
    for (auto& b : rgba) {
        b = uint8_t(rng());
    }
    for (int fmt : {KLTEX_DXT1, KLTEX_DXT3, KLTEX_DXT5}) {
        const int bpb = fmt == KLTEX_DXT1 ? 8 : 16;
        const std::string tiled = tst::tile(tst::encodeDxt(rgba, 16, 8, fmt), 4, 2, bpb);
        const Image a = decode(tiled, fmt, 16, 8, 0);
        // The swap is applied to the finished tiled stream, so decoding has to undo it as well as
        // the tiling to match the plain twin.
        const Image b = decode(tst::swap16(tiled), fmt, 16, 8, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::memcmp(a.get(), b.get(), 16 * 8 * 4), 0) << fmt;
    }
}

TEST(KelmTex, PackedSmallMipsAndEdges) {
    // One distinct opaque colour per block, index 0 everywhere.
    auto blocks = [](int bw, int bh) {
        int idx[16] = {};
        std::string s;
        for (int i = 0; i < bw * bh; i++) {
            // Each step adds 1 to red, 2 to green and 1 to blue. The largest case has 25 blocks,
            // so no field runs into its neighbour, and c0 stays above c1 = 0, which keeps the
            // block opaque.
            s += tst::dxtColorBlock(uint16_t(0x0841 * (i + 1)), 0, idx);
        }
        return s;
    };
    auto colourOf = [](int i) {
        const int v = i + 1; // 0x0841 * v: red v, green 2v, blue v
        return (uint32_t(v * 255 / 31) << 24) | (uint32_t(2 * v * 255 / 63) << 16) |
               (uint32_t(v * 255 / 31) << 8) | 0xFF;
    };
    struct Case {
        const char* what;
        int w, h, mips, col0, row0;
    };
    // With mips, an image whose shorter side is 16 or less starts four blocks into its tile: down
    // when it is wider than high, across otherwise. The 20 x 20 case is just past that size and
    // the single-mip case has no offset.
    const Case cases[] = {
        {"16 x 8 with mips: 4 blocks down", 16, 8, 2, 0, 4},
        {"8 x 16 with mips: 4 blocks across", 8, 16, 2, 4, 0},
        {"16 x 16 with mips: across", 16, 16, 3, 4, 0},
        {"16 x 8 without mips: no offset", 16, 8, 1, 0, 0},
        {"20 x 20 with mips: no offset", 20, 20, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const int bw = c.w / 4;
        const int bh = c.h / 4;
        const Image img =
            decode(tst::tile(blocks(bw, bh), bw, bh, 8, c.col0, c.row0), KLTEX_DXT1, c.w, c.h, 0, c.mips);
        ASSERT_NE(img, nullptr) << c.what;
        for (int b = 0; b < bw * bh; b++) {
            // Samples column 3, row 1 of each block, so a shift by a whole block shows up as
            // another block's colour.
            EXPECT_EQ(texel(img, c.w, (b % bw) * 4 + 3, (b / bw) * 4 + 1), colourOf(b))
                << c.what << " block " << b;
        }
    }
    // 13 x 13: four blocks a side, the texels of columns and rows 13..15 dropped.
    const Image img = decode(tst::tile(blocks(4, 4), 4, 4, 8), KLTEX_DXT1, 13, 13);
    ASSERT_NE(img, nullptr);
    // Texel (12, 12) lies in block column 3, row 3, which is block 3 * 4 + 3 = 15. It is the one
    // texel kept from that block.
    EXPECT_EQ(texel(img, 13, 12, 12), colourOf(15));
    EXPECT_EQ(texel(img, 13, 12, 0), colourOf(3));
    EXPECT_EQ(texel(img, 13, 0, 12), colourOf(12));
}

TEST(KelmTex, MissingDataAndRefusals) {
    // No texel bytes at all: zero blocks. DXT1's zero block is opaque black (index 0); DXT5's
    // has alpha 0 (a0 = a1 = 0, index 0).
    const Image d1 = decode("", KLTEX_DXT1, 8, 4);
    const Image d5 = decode("", KLTEX_DXT5, 8, 4);
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d5, nullptr);
    EXPECT_EQ(texel(d1, 8, 7, 3), 0x000000FFu);
    EXPECT_EQ(texel(d5, 8, 7, 3), 0x00000000u);
    struct Case {
        const char* what;
        int fmt, w, h;
    };
    const Case refused[] = {
        {"format 7", 7, 4, 4},
        {"format 0", 0, 4, 4},
        {"width 0", KLTEX_DXT1, 0, 4},
        {"height 0", KLTEX_8888, 4, 0},
        {"width 4097", KLTEX_DXT1, 4097, 4},
        {"height 4097", KLTEX_DXT5, 4, 4097},
    };
    for (const Case& c : refused) {
        // Too few bytes is no ground for refusal, as the empty inputs above show, so the null
        // result comes from the format or the size.
        EXPECT_EQ(decode(std::string(64, '\x11'), c.fmt, c.w, c.h), nullptr) << c.what;
    }
    EXPECT_NE(decode("", KLTEX_8888, 4096, 1), nullptr) << "4096 is allowed";
}

// A container with texture records of every kind of texel source.
struct Walk {
    std::string bytes;
    KlCaff c{};
    // A destructor body runs before the members are destroyed, so bytes still exists while the
    // container is freed.
    ~Walk() { klcaffFree(&c); }
};

TEST(KelmTex, RecordWalkFindsBothTexelSources) {
    tst::CaffBuilder b;
    const int data = b.section(".data");
    const int gpu = b.section(".gpu");
    const uint32_t nBefore = b.name("folder\\before");
    const uint32_t nA = b.name("tex/dir/wall_0x0E298F65");
    const uint32_t nB = b.name("floor");
    const uint32_t nC = b.name("nosource");
    // Pool contents first so slices have known offsets; the pool record comes last.
    const std::string poolBytes = "0123456789abcdef";
    // The slice 0..4 would also fit the pool and read "0123", so finding OWNTEXELS shows that a
    // record's own texels win over the pool.
    b.file(nA, data, tst::textureRecord(KLTEX_DXT1, 4, 4, 0, 1, 0, 4));  // 0: own .gpu record at +2
    b.file(nBefore, data, "not a texture");                              // 1
    b.file(nA, gpu, "OWNTEXELS");                                        // 2
    b.file(nB, data, tst::textureRecord(KLTEX_DXT5, 8, 8, 1, 3, 4, 12)); // 3: pool slice 4..12
    b.file(nB, data, std::string("texturX") + std::string(105, '\0'));   // 4: bad magic
    b.file(nC, data, tst::textureRecord(KLTEX_8888, 2, 2, 0, 1, 9, 9));  // 5: empty slice
    b.file(99, data, tst::textureRecord(KLTEX_8888, 2, 2, 0, 1, 0, 17)); // 6: past the pool, no name
    b.file(nB, gpu, poolBytes);                                          // 7: the pool
    Walk wk;
    wk.bytes = b.build();
    ASSERT_EQ(klcaffOpenMem(&wk.c, reinterpret_cast<const u8*>(wk.bytes.data()), wk.bytes.size()), 1);

    u32 cursor = 0;
    KlTex t;
    ASSERT_EQ(kltexNext(&wk.c, &cursor, &t), 1);
    EXPECT_EQ(t.index, 0u);
    // The cursor is left one past the record returned, where the next call resumes. That call must
    // pass over records 1 and 2 to reach 3.
    EXPECT_EQ(cursor, 1u);
    EXPECT_STREQ(t.name, "wall_0x0E298F65");
    // aname comes from the name just before the record's own in the name table, with its folder
    // cut off at a backslash as well as at a slash.
    EXPECT_STREQ(t.aname, "before");
    EXPECT_EQ(t.fmt, KLTEX_DXT1);
    EXPECT_EQ(t.w, 4);
    EXPECT_EQ(t.h, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.gpu), t.gpulen), "OWNTEXELS");

    ASSERT_EQ(kltexNext(&wk.c, &cursor, &t), 1);
    EXPECT_EQ(t.index, 3u);
    EXPECT_EQ(t.swap, 1);
    EXPECT_EQ(t.mips, 3);
    EXPECT_STREQ(t.aname, "wall_0x0E298F65");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.gpu), t.gpulen), "456789ab");

    ASSERT_EQ(kltexNext(&wk.c, &cursor, &t), 1);
    EXPECT_EQ(t.index, 5u);
    EXPECT_EQ(t.gpu, nullptr) << "start == end";
    EXPECT_STREQ(t.name, "nosource");

    ASSERT_EQ(kltexNext(&wk.c, &cursor, &t), 1);
    EXPECT_EQ(t.index, 6u);
    EXPECT_EQ(t.gpu, nullptr) << "end past the pool";
    // The table holds four names, so index 99 has none and a name is made from the number.
    EXPECT_STREQ(t.name, "asset99");
    EXPECT_STREQ(t.aname, "");

    EXPECT_EQ(kltexNext(&wk.c, &cursor, &t), 0);
    // The failed call has still looked at all eight records, leaving the cursor at the end.
    EXPECT_EQ(cursor, 8u);
}

TEST(KelmTex, RecordWithoutAnyTexelSource) {
    tst::CaffBuilder b;
    const int data = b.section(".data");
    b.file(b.name("lonely"), data, tst::textureRecord(KLTEX_DXT1, 4, 4, 0, 1, 0, 8));
    Walk wk;
    wk.bytes = b.build();
    ASSERT_EQ(klcaffOpenMem(&wk.c, reinterpret_cast<const u8*>(wk.bytes.data()), wk.bytes.size()), 1);
    u32 cursor = 0;
    KlTex t;
    // A record without texels is still returned as found, so a caller has to test gpu before
    // decoding.
    ASSERT_EQ(kltexNext(&wk.c, &cursor, &t), 1);
    EXPECT_EQ(t.gpu, nullptr);
    EXPECT_STREQ(t.aname, "") << "name index 0 has no predecessor";
}

} // namespace
