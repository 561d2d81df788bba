// Texture command expansion: the exact sequences of each type (worked by hand from the
// command encodings), the tile-state cache, the texture-enable rewrite, palettes, the
// half-texel origin, the room and source bounds of the pass.
#include "game/tex/texgdl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memp.h"
#include "fixtures.h"
#include "game/stage/lights.h"
#include "game/stage/water.h"
#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"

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

constexpr s32 kA = 10;  // RGBA16 32 x 32, one level
constexpr s32 kD = 11;  // I8 8 x 8, one level
constexpr s32 kB = 12;  // RGBA16 32 x 32, three computed levels
constexpr s32 kCi = 13; // CI4 16 x 16, 16 colours, one level
constexpr s32 kE = 14;  // RGBA16 32 x 32, two explicit levels

class TexGdl : public testing::Test {
  protected:
    std::vector<image_entry> table = std::vector<image_entry>(20, image_entry{0, 0});

    void SetUp() override {
        tst::setUpMemoryBanks();
        u8* buf = static_cast<u8*>(mempAllocBytesInBank(64 * 1024, MEMPOOL_STAGE));
        texInitPool(&ptr_texture_alloc_start, buf, 64 * 1024);
        // Detail tile nibbles of texture A: flag3 1, flag4 2, flag5 1, flag6 0.
        table[kA].word1 = 0x121;
        texSetTextureTable(table.data(), static_cast<s32>(table.size()));
        g_TexCacheCount = 0;
        add(kA, 32, 32, 1, 0, 2, 0, 0, 0, 2048);
        add(kD, 8, 8, 1, 4, 1, 0, 0, 0, 64);
        add(kB, 32, 32, 3, 0, 2, 0, 0, 0, 2048 + 512 + 128);
        add(kCi, 16, 16, 1, 2, 0, 2, 15, 0, 128 + 32);
        add(kE, 32, 32, 2, 0, 2, 0, 0, 1, 2048 + 200);
        g_TexCacheItems[0] = {kE, {10, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0}};
        g_TexCacheCount = 1;
    }
    void TearDown() override { texSetTextureTable(g_Textures_rom, g_Textures_rom_known); }

    // A decoded texture as texLoad leaves it in the global pool.
    tex* add(s32 num, u8 w, u8 h, u8 maxlod, u8 fmt, u8 depth, u8 lut, u8 colours1, u8 explicitLods,
             s32 bytes) {
        texpool& p = ptr_texture_alloc_start;
        const s16 n16 = static_cast<s16>(num);
        memcpy(p.leftpos, &n16, 2);
        p.leftpos += 8;
        p.rightpos--;
        tex* t = p.rightpos;
        memset(t, 0, sizeof *t);
        t->numword = static_cast<u16>(num);
        t->data = p.leftpos;
        t->width = w;
        t->height = h;
        t->maxlod = maxlod;
        t->gbiformat = fmt;
        t->depth = depth;
        t->lutmodeindex = lut;
        t->unk0a = colours1;
        t->hasExplicitLods = explicitLods;
        p.leftpos += bytes;
        return t;
    }
    static u64 ptr(s32 num) { return reinterpret_cast<uintptr_t>(texFindInPool(num, nullptr)->data); }

    std::vector<Cmd> expand(const std::vector<Cmd>& src) {
        std::vector<Gfx_le> in;
        for (const Cmd& c : src) {
            in.push_back({c.w0, c.w1});
        }
        std::vector<Gfx_le> out(256, Gfx_le{0xEEEEEEEE, 0xEEEEEEEE});
        texSetGdlRoom(out.data() + out.size());
        const s32 bytes = texLoadFromGdl(in.data(), static_cast<s32>(in.size() * 16), out.data(), nullptr);
        std::vector<Cmd> r;
        for (s32 i = 0; i < bytes / 16; i++) {
            r.push_back({out[i].w0, out[i].w1});
        }
        return r;
    }
};

constexpr Cmd kSync = {0xE7000000, 0};
constexpr Cmd kLoadSync = {0xE6000000, 0};
constexpr Cmd kTri = {0xBF000000, 0x00020406};

u64 texCmd(u32 type, u32 smode = 0, u32 tmode = 0, u32 offset = 0, u32 sshift = 0, u32 tshift = 0) {
    return 0xC0000000u | smode << 22 | tmode << 20 | offset << 18 | sshift << 14 | tshift << 10 | type;
}

TEST_F(TexGdl, TypeSequences) {
    const u64 a = ptr(kA), d = ptr(kD);
    struct Case {
        const char* name;
        Cmd cmd;
        std::vector<Cmd> want;
    };
    const std::vector<Cmd> loadA = {
        {0xFD100000, a}, {0xF5100000, 0x07000000}, kLoadSync, {0xF3000000, 0x073FF000}, kSync};
    auto cat = [](std::vector<std::vector<Cmd>> parts) {
        std::vector<Cmd> r;
        for (auto& p : parts) {
            r.insert(r.end(), p.begin(), p.end());
        }
        return r;
    };
    const std::vector<Cmd> head = {kSync, {0xBB000001, 0xFFFFFFFF}};
    const Case cases[] = {
        {"type 2: level tiles from 0, repeated from 1 for one level",
         {texCmd(2), kA},
         cat({head,
              loadA,
              {{0xBA000E02, 0},
               {0xF5101000, 0x00014050},
               {0xF2000000, 0x0007C07C},
               {0xF5101000, 0x01014050},
               {0xF2000000, 0x0107C07C}}})},
        {"type 0: detail tile 0 from the table's nibbles, level tiles from 1 and 2",
         {texCmd(0, 0, 0, 0, 3, 4), 0x8000000Au},
         cat({head,
              loadA,
              {{0xFA008000, 0xFFFFFFFF},
               {0xBA000E02, 0},
               {0xF5101011, 0x00015043},
               {0xF2000000, 0x0007C07C},
               {0xF5101000, 0x01014050},
               {0xF2000000, 0x0107C07C},
               {0xF5101000, 0x02014050},
               {0xF2000000, 0x0207C07C}}})},
        {"type 1: detail texture at 0, main texture behind it",
         {texCmd(1), 0x4000B00Au},
         cat({head,
              {{0xFD900000, d}, {0xF5900000, 0x07000000}, kLoadSync, {0xF3000000, 0x0701F800}, kSync},
              {{0xE8000000, 0}},
              {{0xFD100000, a}, {0xF5100008, 0x07000000}, kLoadSync, {0xF3000000, 0x073FF000}, kSync},
              {{0xFA004000, 0xFFFFFFFF},
               {0xBA000E02, 0},
               {0xF5880200, 0x0000C030},
               {0xF2000000, 0x0001C01C},
               {0xF5101008, 0x01014050},
               {0xF2000000, 0x0107C07C},
               {0xF5101008, 0x02014050},
               {0xF2000000, 0x0207C07C}}})},
        {"type 3: row-stepped load, tiles 0 and 1",
         {texCmd(3), kA},
         cat({head,
              {{0xFD100000, a}, {0xF5100000, 0x07000000}, kLoadSync, {0xF3000000, 0x073FF100}, kSync},
              {{0xBA000E02, 0},
               {0xF5101000, 0x00014050},
               {0xF2000000, 0x0007C07C},
               {0xF5101000, 0x01014050},
               {0xF2000000, 0x0107C07C}}})},
        {"type 4: tile 0 only",
         {texCmd(4), kA},
         cat({head,
              {{0xFD100000, a}, {0xF5100000, 0x07000000}, kLoadSync, {0xF3000000, 0x073FF100}, kSync},
              {{0xBA000E02, 0}, {0xF5101000, 0x00014050}, {0xF2000000, 0x0007C07C}}})},
        {"type 5: enable only", {texCmd(5), kA}, head},
        {"type 7: enable only", {texCmd(7), kA}, head},
        // s clamp (1 -> 2), t mirror (2 -> 1).
        {"type 4 clamp and mirror",
         {texCmd(4, 1, 2), kA},
         cat({head,
              {{0xFD100000, a}, {0xF5100000, 0x07000000}, kLoadSync, {0xF3000000, 0x073FF100}, kSync},
              {{0xBA000E02, 0}, {0xF5101000, 0x00054250}, {0xF2000000, 0x0007C07C}}})},
        {"texture not loadable: only the sync", {texCmd(2), 19}, {kSync}},
        {"type 1 without its second texture: sync and enable", {texCmd(1), 0x00013000u | kA}, head},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Cmd> got;
        tst::stderrOf([&] { got = expand({c.cmd}); });
        EXPECT_EQ(got, c.want);
    }
}

// The cache: the same texture and tiling again emits no descriptors or sizes; a command right
// after a pipeline sync emits no second sync.
TEST_F(TexGdl, RepeatedTextureEmitsOnlyImageLoadsAndSyncs) {
    const u64 a = ptr(kA);
    const auto got = expand({{kSync.w0, 0}, {texCmd(2), kA}, kTri, {texCmd(2), kA}});
    const std::vector<Cmd> want = {
        kSync,
        {0xBB000001, 0xFFFFFFFF},
        {0xFD100000, a},
        {0xF5100000, 0x07000000},
        kLoadSync,
        {0xF3000000, 0x073FF000},
        kSync,
        {0xBA000E02, 0},
        {0xF5101000, 0x00014050},
        {0xF2000000, 0x0007C07C},
        {0xF5101000, 0x01014050},
        {0xF2000000, 0x0107C07C},
        kTri,
        kSync,
        {0xBB000001, 0xFFFFFFFF},
        {0xFD100000, a},
        kLoadSync,
        {0xF3000000, 0x073FF000},
        kSync,
    };
    EXPECT_EQ(got, want);
}

// maxlod 3 puts level 2 into the texture-enable command: in place when no triangle came
// between, as an emitted copy after a triangle.
TEST_F(TexGdl, TextureEnableIsRewrittenWithTheLevelCount) {
    const Cmd enable = {0xBB000001, 0xFFFFFFFF};
    auto inPlace = expand({enable, {texCmd(2), kB}});
    ASSERT_GE(inPlace.size(), 3u);
    EXPECT_EQ(inPlace[0], (Cmd{0xBB001001, 0xFFFFFFFF}));
    EXPECT_EQ(inPlace[1], kSync);
    EXPECT_EQ(inPlace[2].w0, 0xFD100000u);

    auto copied = expand({enable, kTri, {texCmd(2), kB}});
    ASSERT_GE(copied.size(), 4u);
    EXPECT_EQ(copied[0], enable);
    EXPECT_EQ(copied[1], kTri);
    EXPECT_EQ(copied[2], kSync);
    EXPECT_EQ(copied[3], (Cmd{0xBB001001, 0xFFFFFFFF}));

    // An enable that already has the levels is not repeated.
    auto same = expand({{0xBB001001, 0xFFFFFFFF}, kTri, {texCmd(2), kB}});
    ASSERT_GE(same.size(), 4u);
    EXPECT_EQ(same[3].w0, 0xFD100000u);
}

// A second texture command with no triangle and no enable command before it has nothing to
// rewrite: it emits no enable and writes nowhere else.
TEST_F(TexGdl, MissingTextureEnableIsNotWrittenThrough) {
    const auto got = expand({{texCmd(5), kA}, {texCmd(5), kB}});
    const std::vector<Cmd> want = {kSync, {0xBB000001, 0xFFFFFFFF}};
    EXPECT_EQ(got, want);
}

// Computed levels: three level tiles of 32, 16 and 8 texels; offset 2 moves every tile size
// to start at (2, 2). Explicit levels keep the origin at 0 and take their sizes from the
// level table.
TEST_F(TexGdl, HalfTexelOriginAndLevelSizes) {
    const auto b = expand({{texCmd(2, 0, 0, 2), kB}});
    std::vector<Cmd> sizes;
    for (const Cmd& c : b) {
        if ((c.w0 >> 24) == 0xF2) {
            sizes.push_back(c);
        }
    }
    const std::vector<Cmd> wantB = {
        {0xF2002002, 0x0007E07E}, // 2 .. 2 + 124
        {0xF2002002, 0x0103E03E}, // 16 texels: 2 .. 62
        {0xF2002002, 0x0201E01E}, // 8 texels: 2 .. 30
    };
    EXPECT_EQ(sizes, wantB);
    // Level addresses: 0, 32 x 8, then + 16 x 4.
    std::vector<u64> descs;
    for (const Cmd& c : b) {
        if ((c.w0 >> 24) == 0xF5 && (c.w1 >> 24) != 7) {
            descs.push_back(c.w0);
        }
    }
    const std::vector<u64> wantDescs = {0xF5101000, 0xF5100900 | 256, 0xF5100400 | 320};
    EXPECT_EQ(descs, wantDescs);

    const auto e = expand({{texCmd(2, 0, 0, 2), kE}});
    sizes.clear();
    for (const Cmd& c : e) {
        if ((c.w0 >> 24) == 0xF2) {
            sizes.push_back(c);
        }
    }
    // Level 1 of the explicit texture is 10 x 5 (from the table): line 3, masks 4 and 3.
    const std::vector<Cmd> wantE = {{0xF2000000, 0x0007C07C}, {0xF2000000, 0x01024010}};
    EXPECT_EQ(sizes, wantE);
}

// A one-level 16 x 16 CI4 texture with 16 colours: line 1, count 64; 1,008 is not below 64,
// so t = 0 and s = 64, and the palette load covers s from 64 to 79.
TEST_F(TexGdl, PaletteLoadOfCi4) {
    const auto got = expand({{texCmd(4), kCi}});
    const std::vector<Cmd> want = {
        kSync,
        {0xBB000001, 0xFFFFFFFF},
        {0xFD500000, ptr(kCi)},
        {0xF5500000, 0x07000000},
        kLoadSync,
        {0xF3000000, 0x0703F800},
        kSync,
        {0xF5000300, 0x07000000},
        kLoadSync,
        {0xF0100000, 0x0713C000},
        kSync,
        {0xBA000E02, 0x8000},
        {0xF5400200, 0x00010040},
        {0xF2000000, 0x0003C03C},
    };
    EXPECT_EQ(got, want);
}

TEST_F(TexGdl, ShortListAndPassThrough) {
    Gfx_le one = {0xBF000000, 0};
    Gfx_le out[2] = {};
    EXPECT_EQ(texLoadFromGdl(&one, 15, out, nullptr), 0);
    const std::vector<Cmd> other = {{0xFC121824, 0xFF33FFFF}, {0xBA001402, 0x100000}, {0x01020040, 0x1234}};
    EXPECT_EQ(expand(other), other);
}

// Expanded in place from the end of its buffer towards the start, as rooms and models do.
TEST_F(TexGdl, InPlaceExpansionFromTheBufferEnd) {
    const std::vector<Cmd> src = {{texCmd(2), kA}, kTri, {texCmd(2), kA}, kTri};
    const auto want = expand(src);
    std::vector<Gfx_le> buf(64, Gfx_le{0, 0});
    const size_t at = buf.size() - src.size();
    for (size_t i = 0; i < src.size(); i++) {
        buf[at + i] = {src[i].w0, src[i].w1};
    }
    const s32 bytes = texLoadFromGdl(buf.data() + at, static_cast<s32>(src.size() * 16), buf.data(), nullptr);
    ASSERT_EQ(bytes, static_cast<s32>(want.size() * 16));
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ((Cmd{buf[i].w0, buf[i].w1}), want[i]) << i;
    }
}

// Too little room: the pass stops (logged) instead of writing past its room or over source
// commands it has not read.
TEST_F(TexGdl, ExpansionStopsAtItsRoomAndItsUnreadSource) {
    const std::vector<Gfx_le> src = {
        {texCmd(2), kA}, {kTri.w0, kTri.w1}, {texCmd(2), kA}, {kTri.w0, kTri.w1}};
    std::vector<Gfx_le> out(20, Gfx_le{0xEE, 0xEE});
    texSetGdlRoom(out.data() + 10);
    std::string err = tst::stderrOf(
        [&] { EXPECT_EQ(texLoadFromGdl(const_cast<Gfx_le*>(src.data()), 64, out.data(), nullptr), 0); });
    EXPECT_NE(err.find("ran out of room"), std::string::npos);
    EXPECT_EQ(out[10].w0, 0xEEu);

    // In place with the output 4 commands before the source: the first expansion (12) would
    // overtake the unread commands.
    std::vector<Gfx_le> buf(8, Gfx_le{0, 0});
    for (size_t i = 0; i < src.size(); i++) {
        buf[4 + i] = src[i];
    }
    err = tst::stderrOf([&] { EXPECT_EQ(texLoadFromGdl(buf.data() + 4, 64, buf.data(), nullptr), 0); });
    EXPECT_NE(err.find("ran out of room"), std::string::npos);
    EXPECT_EQ(buf[5].w0, kTri.w0);
}

TEST_F(TexGdl, HelpersOfTheLevelSizes) {
    EXPECT_EQ(texDimensionToMask(1), 0);
    EXPECT_EQ(texDimensionToMask(2), 1);
    EXPECT_EQ(texDimensionToMask(5), 3);
    EXPECT_EQ(texDimensionToMask(32), 5);
    EXPECT_EQ(texDimensionToMask(1000), 8);
    tex* b = texFindInPool(kB, nullptr);
    EXPECT_EQ(texGetWidthAtLod(b, 2), 8);
    s32 loadsize, count;
    texGetDepthAndSize(b, &loadsize, &count);
    EXPECT_EQ(loadsize, 2);
    EXPECT_EQ(count, (32 * 8 + 16 * 4 + 8 * 2) * 4);
    tex* e = texFindInPool(kE, nullptr);
    EXPECT_EQ(texGetWidthAtLod(e, 1), 10);
    EXPECT_EQ(texGetHeightAtLod(e, 1), 5);
    EXPECT_EQ(texGetWidthAtLod(e, 2), 0); // the table's unset size
    g_TexCacheCount = 0;
    EXPECT_EQ(texGetWidthAtLod(e, 1), 1); // no record: 1
    EXPECT_EQ(sub_GAME_7F0CCB38(texFindInPool(kD, nullptr)), 0x800);
    EXPECT_EQ(texModeToGbiMode(1), 2);
    EXPECT_EQ(texModeToGbiMode(2), 1);
    EXPECT_EQ(texModeToGbiMode(3), 0);
}

// A light texture's span is recorded for the room being expanded, from after its loads to the
// next texture command; the water textures are followed by a call of their effect list.
TEST_F(TexGdl, LightSpansAndWaterCalls) {
    std::vector<image_entry> wide(1600, image_entry{0, 0});
    texSetTextureTable(wide.data(), static_cast<s32>(wide.size()));
    for (s32 num : {201, 1508, 1511}) {
        add(num, 32, 32, 1, 0, 2, 0, 0, 0, 2048);
    }
    const std::vector<Gfx_le> src = {{texCmd(2), 201},   {kTri.w0, kTri.w1}, {kTri.w0, kTri.w1},
                                     {texCmd(2), 1508},  {kTri.w0, kTri.w1}, {texCmd(2), 1511},
                                     {kTri.w0, kTri.w1}, {texCmd(2), 201},   {kTri.w0, kTri.w1}};
    static Gfx_le out[256];
    lightFixtureInitTables();
    clear_light_fixturetable_in_room(3);
    texSetGdlRoom(out + 256);
    const s32 n =
        texLoadFromGdl(const_cast<Gfx_le*>(src.data()), static_cast<s32>(src.size() * 16), out, nullptr) / 16;
    std::vector<s32> tris, calls;
    for (s32 i = 0; i < n; i++) {
        if (out[i].w0 == kTri.w0) {
            tris.push_back(i);
        }
        if (out[i].w0 == 0x06000000u) {
            calls.push_back(i);
        }
    }
    ASSERT_EQ(tris.size(), 5u);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(out[calls[0]].w1, reinterpret_cast<uintptr_t>(MipMap2C_Something_Setup));
    EXPECT_EQ(out[calls[1]].w1, reinterpret_cast<uintptr_t>(MipMap2C_Something2_Setup));
    EXPECT_LT(calls[0], tris[2]);
    EXPECT_LT(calls[1], tris[3]);
    const s32 want[5] = {201, 201, -1, -1, 201}; // the last span ends with the list
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(lightFixtureTexnumForGfx(&out[tris[static_cast<size_t>(k)]], 3), want[k]) << k;
    }
    EXPECT_EQ(lightFixtureTexnumForGfx(&out[tris[0]], 4), -1) << "recorded for the room being expanded";
    EXPECT_EQ(lightFixtureTexnumForGfx(&out[tris[0] - 1], 3), -1) << "the span starts after the loads";
}

} // namespace
