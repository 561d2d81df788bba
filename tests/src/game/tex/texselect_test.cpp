// Texture selection: the command sequences for one-level and level images, untextured
// drawing, the render-mode table and the block-load helpers (values worked by hand).
#include "game/tex/texselect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memp.h"
#include "fixtures.h"
#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"
#include "kernel/port_addr.h"

namespace {

struct Cmd {
    u64 w0;
    u64 w1;
    bool operator==(const Cmd& o) const { return w0 == o.w0 && w1 == o.w1; }
};
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    char b[48];
    snprintf(b, sizeof b, "{%08llx %08llx}", static_cast<unsigned long long>(c.w0),
             static_cast<unsigned long long>(c.w1));
    return os << b;
}

constexpr s32 kA = 10; // RGBA16 32 x 32, one level
constexpr s32 kB = 12; // RGBA16 32 x 32, three computed levels
constexpr s32 kE = 14; // RGBA16 32 x 32, two explicit levels (level 1: 10 x 5)

class TexSelect : public testing::Test {
  protected:
    std::vector<image_entry> table = std::vector<image_entry>(20, image_entry{0, 0});
    u8* loose = nullptr; // texels with a number header that no record names

    void SetUp() override {
        tst::setUpMemoryBanks();
        u8* buf = static_cast<u8*>(mempAllocBytesInBank(64 * 1024, MEMPOOL_STAGE));
        texInitPool(&ptr_texture_alloc_start, buf, 64 * 1024);
        texSetTextureTable(table.data(), static_cast<s32>(table.size()));
        add(kA, 1, 0, 2048);
        add(kB, 3, 0, 2048 + 512 + 128);
        add(kE, 2, 1, 2048 + 200);
        g_TexCacheItems[0] = {kE, {10, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0}};
        g_TexCacheCount = 1;
        loose = static_cast<u8*>(mempAllocBytesInBank(512, MEMPOOL_STAGE));
        const s16 none = 777;
        memcpy(loose, &none, 2);
    }
    void TearDown() override { texSetTextureTable(g_Textures_rom, g_Textures_rom_known); }

    void add(s32 num, u8 maxlod, u8 explicitLods, s32 bytes) {
        texpool& p = ptr_texture_alloc_start;
        const s16 n16 = static_cast<s16>(num);
        memcpy(p.leftpos, &n16, 2);
        p.leftpos += 8;
        p.rightpos--;
        tex* t = p.rightpos;
        memset(t, 0, sizeof *t);
        t->numword = static_cast<u16>(num);
        t->data = p.leftpos;
        t->width = 32;
        t->height = 32;
        t->maxlod = maxlod;
        t->depth = 2;
        t->hasExplicitLods = explicitLods;
        p.leftpos += bytes;
    }
    static u32 addr(s32 num) { return osVirtualToPhysical(texFindInPool(num, nullptr)->data); }

    static std::vector<Cmd> select(sImageTableEntry* image, s32 kind, s32 zmode, u32 ulst) {
        std::vector<Gfx_le> out(64, Gfx_le{0xEE, 0xEE});
        Gfx_le* g = out.data();
        Gfx_le* end = texSelect(&g, image, kind, zmode, ulst);
        EXPECT_EQ(end, g);
        std::vector<Cmd> r;
        for (Gfx_le* p = out.data(); p < end; p++) {
            r.push_back({p->w0, p->w1});
        }
        return r;
    }
};

constexpr Cmd kSync = {0xE7000000, 0};
constexpr Cmd kLoadSync = {0xE6000000, 0};

// A one-level 32 x 32 RGBA16 image: line 8, count 1,024, row step 256, tile size from
// (ulst, ulst) to (ulst + 124, ulst + 124).
TEST_F(TexSelect, OneLevelImage) {
    sImageTableEntry img = {addr(kA), 32, 32, 0, 0, 2, 0, 0, 0};
    const std::vector<Cmd> want = {
        kSync,
        {0xBA001402, 0},
        {0xB900031D, 0x552078},
        {0xBB000001, 0xFFFFFFFF},
        {0xBA001001, 0},
        {0xFC121824, 0xFF33FFFF},
        {0xFD100000, addr(kA)},
        {0xF5100000, 0x07000000},
        kLoadSync,
        {0xF3000000, 0x073FF100},
        kSync,
        {0xBA000E02, 0},
        {0xF5101000, 0x00014050},
        {0xF2002002, 0x0007E07E},
    };
    EXPECT_EQ(select(&img, 0, ZBUF_SURFACE, 2), want);
}

// Three computed levels in two cycles, decal depth mode (2 in bits 16-23 of the enable).
TEST_F(TexSelect, LevelImage) {
    sImageTableEntry img = {addr(kB), 32, 32, 3, 0, 2, 0, 0, 0};
    const std::vector<Cmd> want = {
        kSync,
        {0xBA001402, 0x100000},
        {0xB900031D, 0xC184DD8},
        {0xBA001001, 0x10000},
        {0xBB021001, 0xFFFFFFFF},
        {0xFC26A004, 0x1F1093FF},
        {0xFD100000, addr(kB)},
        {0xF5100000, 0x07000000},
        kLoadSync,
        {0xF3000000, 0x0753F000}, // 1,024 + 256 + 64 texels
        kSync,
        {0xBA000E02, 0},
        {0xF5101000, 0x00014050},
        {0xF2000000, 0x0007C07C},
        {0xF5100900, 0x01010441},
        {0xF2000000, 0x0103C03C},
        {0xF5100540, 0x0200C832},
        {0xF2000000, 0x0201C01C},
    };
    EXPECT_EQ(select(&img, 2, ZBUF_DECAL, 0), want);
}

// Explicit levels: the count and the level sizes come from the texture's records.
TEST_F(TexSelect, ExplicitLevelImageUsesTheLevelTable) {
    sImageTableEntry img = {addr(kE), 32, 32, 2, 0, 2, 0, 0, 0};
    const auto got = select(&img, 0, ZBUF_OFF, 0);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[9], (Cmd{0xF3000000, 0x07000000u | (1084 - 1) << 12})); // 1,024 + 5 x 3 x 4
    EXPECT_EQ(got[14], (Cmd{0xF5100700, 0x0100C441}));
    EXPECT_EQ(got[15], (Cmd{0xF2000000, 0x01024010}));
}

// A colour-indexed image whose texels no record names: its own format and depth, and a
// whole palette of its texel size (256 colours for 8-bit).
TEST_F(TexSelect, ColourIndexedImageWithoutRecordLoadsAWholePalette) {
    sImageTableEntry img = {osVirtualToPhysical(loose + 8), 16, 16, 0, 2, 1, 0, 0, 0};
    const std::vector<Cmd> want = {
        kSync,
        {0xBA001402, 0},
        {0xB900031D, 0x552078},
        {0xBB000001, 0xFFFFFFFF},
        {0xBA001001, 0},
        {0xFD500000, osVirtualToPhysical(loose + 8)},
        {0xF5500000, 0x07000000},
        kLoadSync,
        {0xF3000000, 0x0707F400},
        kSync,
        {0xF5000100, 0x07000000},
        kLoadSync,
        {0xF0200000, 0x075FC000},
        kSync,
        {0xBA000E02, 0},
        {0xF5480400, 0x00010040},
        {0xF2000000, 0x0003C03C},
    };
    EXPECT_EQ(select(&img, 0, ZBUF_SURFACE, 0), want);
}

TEST_F(TexSelect, NoTexelsDrawsUntextured) {
    const std::vector<Cmd> want = {
        kSync, {0xBA001402, 0}, {0xB900031D, 0x553048}, {0xBB000001, 0xFFFFFFFF}, {0xFCFFFFFF, 0xFFFE793C},
    };
    EXPECT_EQ(select(nullptr, 3, ZBUF_OFF, 0), want);
    // Addresses outside console memory (3,001 is the first value taken as an address).
    const u32 cap = 3001;
    for (u32 index : {cap, 0x30000000u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(index);
        sImageTableEntry img = {index, 8, 8, 0, 0, 2, 0, 0, 0};
        EXPECT_EQ(select(&img, 3, ZBUF_OFF, 0), want);
    }
}

// A refused load points the image at the pool's start, whose header names no record: the
// image is drawn with its own format and depth and no palette.
TEST_F(TexSelect, RefusedLoadDrawsWithTheImageRecordsOwnFormat) {
    sImageTableEntry img = {19, 16, 8, 0, 3, 1, 0, 0, 0}; // IA8, a number the table lacks
    std::vector<Cmd> got;
    tst::stderrOf([&] { got = select(&img, 0, ZBUF_OFF, 0); });
    const u32 start = osVirtualToPhysical(ptr_texture_alloc_start.start);
    EXPECT_EQ(img.index, start);
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[5], (Cmd{0xFC121824, 0xFF33FFFF}));                    // IA: the one-level combiner
    EXPECT_EQ(got[6], (Cmd{0xFD700000, start}));                         // IA, loaded as 16-bit
    EXPECT_EQ(got[9], (Cmd{0xF3000000, 0x07000000u | 63 << 12 | 1024})); // 8 x 2 x 4 texels, step 2,048 / 2
    EXPECT_EQ(got[11], (Cmd{0xBA000E02, 0}));
    EXPECT_EQ(got[12], (Cmd{0xF5680400, 0x0000C040}));
}

// A texture number is loaded once and replaced by its address; the second call finds an
// address and loads nothing.
TEST_F(TexSelect, TextureNumberIsLoadedOnce) {
    sImageTableEntry img = {kA, 32, 32, 0, 0, 2, 0, 0, 0};
    select(&img, 0, ZBUF_OFF, 0);
    EXPECT_EQ(img.index, addr(kA));
    const u8* left = ptr_texture_alloc_start.leftpos;
    const auto second = select(&img, 0, ZBUF_OFF, 0);
    EXPECT_EQ(ptr_texture_alloc_start.leftpos, left);
    EXPECT_EQ(second[6], (Cmd{0xFD100000, addr(kA)}));
}

TEST(TexRenderMode, TableByKindDepthModeAndCycles) {
    struct Case {
        s32 kind, zmode;
        u32 one, two;
    };
    const Case cases[] = {
        {3, 0, 0x553048, 0xC193048}, {3, 1, 0x553078, 0xC193078}, {3, 2, 0x553078, 0xC193078},
        {4, 0, 0x504340, 0xC184340}, {4, 2, 0x504B50, 0xC184B50}, {2, 0, 0x5041C8, 0xC1841C8},
        {2, 1, 0x5049D8, 0xC1849D8}, {2, 2, 0x504DD8, 0xC184DD8}, {0, 0, 0x552048, 0xC192048},
        {7, 1, 0x552078, 0xC192078}, {1, 2, 0x552D58, 0xC192D58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.zmode);
        Gfx_le out[6];
        Gfx_le* g = out;
        texSetRenderMode(&g, c.kind, 1, c.zmode);
        texSetRenderMode(&g, c.kind, 2, c.zmode);
        ASSERT_EQ(g, out + 6);
        EXPECT_EQ(out[0].w0, 0xE7000000u);
        EXPECT_EQ(out[1].w1, 0u);
        EXPECT_EQ(out[2].w0, 0xB900031Du);
        EXPECT_EQ(out[2].w1, c.one);
        EXPECT_EQ(out[4].w1, 0x100000u);
        EXPECT_EQ(out[5].w1, c.two);
    }
}

TEST(TexSelectHelpers, MasksRowStepsAndLevelCounts) {
    const s32 masks[][2] = {{0, 0},  {1, 0},  {2, 1},  {3, 2},  {4, 2},   {5, 3},   {8, 3},   {9, 4},
                            {16, 4}, {17, 5}, {32, 5}, {64, 6}, {128, 7}, {129, 8}, {1000, 8}};
    for (const auto& m : masks) {
        EXPECT_EQ(is_less_than_certain_power_of_2(m[0]), m[1]) << m[0];
    }
    EXPECT_EQ(ceil8000(20), 1024); // 32,768 / 32
    EXPECT_EQ(ceil4000(10), 1024); // 16,384 / 16
    EXPECT_EQ(ceil2000(5), 1024);  // 8,192 / 8
    EXPECT_EQ(ceil1000(3), 1024);  // 4,096 / 4
    EXPECT_EQ(ceil2000(24), 342);  // 8,192 / 24 = 341.3
    EXPECT_EQ(sub_GAME_7F0767D8(32, 32, 2), 32 * 2 * 4 + 16 * 1 * 4);
    EXPECT_EQ(sub_GAME_7F076848(8, 8, 0), 8 * 1 * 4); // at least one level
    EXPECT_EQ(sub_GAME_7F0768B8(2, 1, 3), 4 + 4 + 4); // sizes stop halving at 1
    EXPECT_EQ(sub_GAME_7F076928(8, 4, 2), 4 * 2 * 4 + 2 * 1 * 4);
}

} // namespace
