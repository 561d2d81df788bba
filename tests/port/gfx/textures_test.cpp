// Texture import on the recording backend: the conversion table on the uploads it saw, slots,
// keys, the bounds on outside input, mip chains, the cache and texture-pack replacements.
#include "gfx/textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "game/main/dyn.h"
#include "game/stage/lv.h"
#include "gfx/addr.h"
#include "gfx/diag.h"
#include "gfx_test_common.h"
#include "pngmake.h"
#include "tempdir.h"
#include "texpack/texpack.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

struct Upload {
    u32 w, h;
    bool mips;
    int level;
    std::vector<u8> px;
};
std::vector<Upload> g_uploads;
int g_maxTex = 256;

void captureUpload(const u8* buf, u32 w, u32 h, bool mips) {
    g_uploads.push_back(
        {w, h, mips, g_gfx_upload_level, std::vector<u8>(buf, buf + static_cast<size_t>(w) * h * 4)});
}

class Textures : public gfxtest::GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        rec().rapi.upload_texture = captureUpload;
        rec().rapi.get_max_texture_size = [] { return g_maxTex; };
        g_maxTex = 256;
        max_tex_size_cached = 0;
        gfx_textures_init();
        g_uploads.clear();
        g_fix_mip_textures = true;
        g_con_lod = false;
        texpackInit(nullptr);
        texpackRegistryReset();
    }
    void TearDown() override { g_maxTex = 256; }

    // Loads `bytes` as one block (the load's own format) and describes tile 0 over it.
    u32 block(const std::vector<u8>& bytes, u8 fmt, u8 siz, u32 lineWords, u32 w, u32 h, u32 palette = 0,
              u32 tmem = 0) {
        const u32 addr = arena.putBytes(bytes.data(), bytes.size());
        blockAt(addr, static_cast<u32>(bytes.size()), fmt, siz, lineWords, w, h, palette, tmem);
        return addr;
    }
    void blockAt(u32 addr, u32 size, u8 fmt, u8 siz, u32 lineWords, u32 w, u32 h, u32 palette = 0,
                 u32 tmem = 0) {
        tst::DlBuilder b;
        // Loads move 16-bit units; the load's lrs counts them.
        b.textureImage(fmt, 2, 0, addr)
            .setTile(fmt, 2, 0, tmem, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadBlock(7, size / 2 - 1, 1)
            .setTile(fmt, siz, lineWords, tmem, 0, palette, 2, 0, 0, 2, 0, 0)
            .tileSize(0, 0, 0, (w - 1) * 4, (h - 1) * 4);
        run(b.end());
    }
    int countCalls(const char* name) { return static_cast<int>(rec().texts({name}).size()); }
};

std::vector<u8> px(const Upload& u, u32 i) {
    return {u.px[i * 4], u.px[i * 4 + 1], u.px[i * 4 + 2], u.px[i * 4 + 3]};
}

} // namespace

// The conversion table with values worked by hand.
TEST_F(Textures, ConversionTable) {
    struct Case {
        const char* what;
        u8 fmt, siz;
        u32 lineWords;
        std::vector<u8> bytes;
        u32 w, h;              // the upload
        std::vector<u8> first; // the first texels, RGBA
    };
    const Case cases[] = {
        // 5551: 0x0001 → (0,0,0,255); 0xFFFE → (255,255,255,0); 0x8421: 16 × 255 / 31 = 131.
        {"RGBA16",
         0,
         2,
         1,
         {0x00, 0x01, 0xFF, 0xFE, 0x84, 0x21, 0, 0},
         4,
         1,
         {0, 0, 0, 255, 255, 255, 255, 0, 131, 131, 131, 255}},
        {"RGBA32", 0, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 4, 0, {}},
        // IA4: F → (255,255,255,255), E → (255,255,255,0), 5 → 2 × 255 / 7 = 72 with alpha.
        {"IA4",
         3,
         0,
         1,
         {0xFE, 0x50, 0, 0, 0, 0, 0, 0},
         16,
         1,
         {255, 255, 255, 255, 255, 255, 255, 0, 72, 72, 72, 255, 0, 0, 0, 0}},
        // IA8: 0x8F → (136,136,136,255).
        {"IA8", 3, 1, 1, {0x8F, 0x31, 0, 0, 0, 0, 0, 0}, 8, 1, {136, 136, 136, 255, 51, 51, 51, 17}},
        {"IA16", 3, 2, 1, {0x12, 0x34, 0xFF, 0x00, 0, 0, 0, 0}, 4, 1, {18, 18, 18, 52, 255, 255, 255, 0}},
        {"I4", 4, 0, 1, {0x3F, 0, 0, 0, 0, 0, 0, 0}, 16, 1, {51, 51, 51, 51, 255, 255, 255, 255}},
        {"I8", 4, 1, 1, {0x80, 0x07, 0, 0, 0, 0, 0, 0}, 8, 1, {128, 128, 128, 128, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_uploads.clear();
        gfx_texture_cache_clear();
        block(c.bytes, c.fmt, c.siz, c.lineWords, c.w, c.h ? c.h : 1);
        import_texture(0, 0);
        ASSERT_EQ(g_uploads.size(), 1u);
        const Upload& u = g_uploads[0];
        if (c.siz == 3) {
            // 32-bit: a line of 8 bytes holds 4 texels of the 16-bit half; W = L / 2, H = (8 / 2) / 8.
            EXPECT_EQ(u.w, 4u);
            EXPECT_EQ(u.h, 0u);
            continue;
        }
        EXPECT_EQ(u.w, c.w);
        EXPECT_EQ(u.h, c.h);
        EXPECT_EQ(std::vector<u8>(u.px.begin(), u.px.begin() + static_cast<long>(c.first.size())), c.first);
    }
}

TEST_F(Textures, RgbaThirtyTwoKeepsItsBytes) {
    // Two lines of 16 bytes (8 texels of the 16-bit half each): W = 16 / 2 = 8, H = (32 / 2) / 16 = 1.
    std::vector<u8> bytes(32);
    for (u32 i = 0; i < 32; i++) {
        bytes[i] = static_cast<u8>(i * 7);
    }
    block(bytes, 0, 3, 2, 8, 1);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].w, 8u);
    EXPECT_EQ(g_uploads[0].h, 1u);
    EXPECT_EQ(px(g_uploads[0], 1), (std::vector<u8>{28, 35, 42, 49}));
}

TEST_F(Textures, ColourIndexedEntriesAndPaletteModes) {
    // Palette of 16-bit entries at TMEM 0x100: entry 0 = 0xF801 (red), 1 = 0x07C1 (green), 17 = 0x003F.
    std::vector<u8> pal(64, 0);
    pal[0] = 0xF8, pal[1] = 0x01, pal[2] = 0x07, pal[3] = 0xC1, pal[34] = 0x00, pal[35] = 0x3F;
    const u32 palAddr = arena.putBytes(pal.data(), pal.size());
    tst::DlBuilder b;
    b.textureImage(0, 2, 0, palAddr)
        .setTile(0, 2, 0, 0x100, 7, 0, 0, 0, 0, 0, 0, 0)
        .loadPalette(7, 0, 0, 31, 0);
    run(b.end());
    g_rdp.palette_fmt = 0x8000;
    // CI4 bank 1: nibbles 1, 0 → entries 17, 16.
    block({0x10, 0, 0, 0, 0, 0, 0, 0}, 2, 0, 1, 16, 1, 1);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{0, 0, 255, 255}));
    EXPECT_EQ(px(g_uploads[0], 1), (std::vector<u8>{0, 0, 0, 0}));
    // CI8: bytes 0, 1.
    g_uploads.clear();
    block({0, 1, 0, 0, 0, 0, 0, 0}, 2, 1, 1, 8, 1);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{255, 0, 0, 255}));
    EXPECT_EQ(px(g_uploads[0], 1), (std::vector<u8>{0, 255, 0, 255}));
    // IA16 entries: 0x07C1 → intensity 7, alpha 0xC1.
    g_uploads.clear();
    g_rdp.palette_fmt = 0xC000;
    block({1, 1, 0, 0, 0, 0, 0, 0}, 2, 1, 1, 8, 1, 0, 8);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{7, 7, 7, 0xC1}));
    // Palette lookup off: the indices are intensities.
    g_uploads.clear();
    g_rdp.palette_fmt = 0;
    block({0x40, 9, 0, 0, 0, 0, 0, 0}, 2, 1, 1, 8, 1, 0, 16);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{0x40, 0x40, 0x40, 0x40}));
}

TEST_F(Textures, CiFourBanksMakeTheirOwnEntries) {
    // Banks 0 and 1 differ: two entries for one address.
    for (int e = 0; e < 64; e++) {
        g_rdp.palette[e] = static_cast<u16>(e < 16 ? 0x1111 : e < 32 ? 0x2223 : 0x3335);
    }
    g_rdp.palette_fmt = 0x8000;
    const u32 addr = block({0x01, 0x23, 0, 0, 0, 0, 0, 0}, 2, 0, 1, 16, 1, 0);
    import_texture(0, 0);
    blockAt(addr, 8, 2, 0, 1, 16, 1, 1);
    import_texture(0, 0);
    EXPECT_EQ(gfx_texture_cache_count(), 2);
    // Bank 2 loaded again with other bytes, then with the first bytes once more: the first
    // entry is found again (its bank's bytes are the same).
    blockAt(addr, 8, 2, 0, 1, 16, 1, 2);
    import_texture(0, 0);
    g_rdp.palette[35] = 0x7777;
    blockAt(addr, 8, 2, 0, 1, 16, 1, 2);
    import_texture(0, 0);
    EXPECT_EQ(gfx_texture_cache_count(), 4);
    g_rdp.palette[35] = 0x3335;
    g_rdp.palette[200] = 0x4444; // outside the bank: no part of the key
    blockAt(addr, 8, 2, 0, 1, 16, 1, 2);
    import_texture(0, 0);
    EXPECT_EQ(gfx_texture_cache_count(), 4);
    EXPECT_EQ(g_uploads.size(), 4u);
}

TEST_F(Textures, NeverLoadedSlotTakesTheImageLastNamed) {
    std::vector<u8> bytes(64, 0xFF);
    const u32 addr = arena.putBytes(bytes.data(), bytes.size());
    tst::DlBuilder b;
    // 16-bit RGBA, line 2 words (8 texels), 4 rows, nothing loaded at TMEM 40.
    b.textureImage(0, 2, 7, addr)
        .setTile(0, 2, 2, 40, 0, 0, 2, 0, 0, 2, 0, 0)
        .tileSize(0, 0, 0, 7 * 4, 3 * 4);
    run(b.end());
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].w, 8u);
    EXPECT_EQ(g_uploads[0].h, 4u);
    const LoadedTexture& lt = g_rdp.loaded_texture[40];
    EXPECT_EQ(lt.addr, addr);
    EXPECT_EQ(lt.size_bytes, 64u);
    EXPECT_EQ(lt.full_size_bytes, 64u);
    EXPECT_EQ(lt.line_size_bytes, 16u);
    // 32-bit: line × height, doubled.
    tst::DlBuilder c;
    c.setTile(0, 3, 2, 80, 1, 0, 2, 0, 0, 2, 0, 0).tileSize(1, 0, 0, 7 * 4, 1 * 4);
    run(c.end());
    import_texture(0, 1);
    EXPECT_EQ(g_rdp.loaded_texture[80].size_bytes, 64u);
}

TEST_F(Textures, ZeroLineTileImportsNothingAndLogsEightTimes) {
    block(std::vector<u8>(16, 0xFF), 0, 2, 1, 4, 2);
    import_texture(0, 0);
    const TextureCacheValue* bound = gfx_texture_bound(0);
    ASSERT_EQ(g_uploads.size(), 1u);
    tst::DlBuilder b;
    b.setTile(0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    run(b.end());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; i++) {
        import_texture(0, 1);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(gfx_texture_bound(0), bound);
    size_t lines = 0;
    for (size_t p = log.find("D463: texrect on zero-line tile"); p != std::string::npos;
         p = log.find("D463: texrect on zero-line tile", p + 1)) {
        lines++;
    }
    EXPECT_LE(lines, 8u);
    EXPECT_NE(log.find("import skipped (tile=1 fmt=0 siz=2 tmem=0)"), std::string::npos) << log;
}

// Outside input: nothing is written past the conversion buffer, nothing read outside the
// region the address lies in, a CI 8-bit slot without a line imports nothing; the unit keeps
// its texture each time.
TEST_F(Textures, BoundsOnOutsideInput) {
    block(std::vector<u8>(16, 0xFF), 0, 2, 1, 4, 2);
    import_texture(0, 0);
    const TextureCacheValue* bound = gfx_texture_bound(0);
    const u32 refusedBefore = gfx_texture_stats().refused;
    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    std::vector<u8> big(300 * 2 * 2, 0xFF); // a line of 300 16-bit texels: wider than 256
    const Case cases[] = {
        {"wider than the maximum", [&] { block(big, 0, 2, 75, 300, 2); }},
        {"larger than the buffer",
         [&] {
             // 256 × 256 texels of 16 bits and one more: within the maximum side but one
             // texel over the 256² buffer.
             static std::vector<u8> tall(256 * 2 * 256 + 2, 0xFF);
             const u32 a = arena.putBytes(tall.data(), tall.size());
             LoadedTexture& lt = g_rdp.loaded_texture[0];
             lt = {a,
                   static_cast<u32>(tall.size()),
                   static_cast<u32>(tall.size()),
                   static_cast<u32>(tall.size()),
                   512,
                   512,
                   0,
                   {0, 0, 1, 1},
                   0,
                   false};
             tst::DlBuilder b;
             b.setTile(0, 2, 64, 0, 0, 0, 2, 0, 0, 2, 0, 0).tileSize(0, 0, 0, 255 * 4, 255 * 4);
             run(b.end());
         }},
        {"source beyond console memory",
         [&] {
             LoadedTexture& lt = g_rdp.loaded_texture[0];
             lt.addr = 0x70FFFFF8;
             lt.size_bytes = lt.full_size_bytes = lt.orig_size_bytes = 64;
             lt.line_size_bytes = lt.full_image_line_size_bytes = 8;
             tst::DlBuilder b;
             b.setTile(0, 2, 1, 0, 0, 0, 2, 0, 0, 2, 0, 0).tileSize(0, 0, 0, 3 * 4, 7 * 4);
             run(b.end());
         }},
        {"source in unmapped space", [&] { g_rdp.loaded_texture[0].addr = 0x20000000; }},
        {"colour-indexed rows without a line",
         [&] {
             g_rdp.palette_fmt = 0x8000;
             block(std::vector<u8>(16, 1), 2, 1, 1, 8, 2);
             g_rdp.loaded_texture[0].line_size_bytes = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        g_uploads.clear();
        testing::internal::CaptureStderr();
        import_texture(0, 0);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(g_uploads.empty());
        EXPECT_EQ(gfx_texture_bound(0), bound);
    }
    EXPECT_EQ(gfx_texture_stats().refused, refusedBefore + std::size(cases));
}

TEST_F(Textures, UnsupportedFormatsEndTheProcess) {
    struct Case {
        u8 fmt, siz;
        const char* message;
    };
    const Case cases[] = {
        {5, 2, "Bad texture format in tile 0: 05 02"},
        {1, 2, "Bad texture format in tile 0: 01 02"},
        {3, 3 /* the interpreter turns IA32 into I8 */, nullptr},
        {4, 2, "Bad size for I texture in tile 0: 02"},
        {2, 2, "Bad size for CI texture in tile 0: 02"},
    };
    for (const Case& c : cases) {
        if (c.message == nullptr) {
            continue;
        }
        g_rdp.palette_fmt = 0x8000;
        block(std::vector<u8>(16, 0), c.fmt, c.siz, 1, 4, 2);
        EXPECT_DEATH(import_texture(0, 0), c.message);
    }
    // Bad RGBA and IA sizes come only from a tile the interpreter did not set.
    block(std::vector<u8>(16, 0), 0, 2, 1, 4, 2);
    g_rdp.texture_tile[0].siz = 1;
    EXPECT_DEATH(import_texture(0, 0), "Bad size for RGBA texture in tile 0: 01");
    g_rdp.texture_tile[0].fmt = 3, g_rdp.texture_tile[0].siz = 3;
    EXPECT_DEATH(import_texture(0, 0), "Bad size for IA texture in tile 0: 03");
}

TEST_F(Textures, WindowedSlotReadsOnlyItsWindow) {
    // A 16 × 4 image of 8-bit intensities (value = 16 × row + column); the window is columns
    // 4-11 of rows 1-2, loaded with a tile load.
    std::vector<u8> img(64);
    for (u32 i = 0; i < 64; i++) {
        img[i] = static_cast<u8>(16 * (i / 16) + i % 16);
    }
    const u32 addr = arena.putBytes(img.data(), img.size());
    tst::DlBuilder b;
    b.textureImage(4, 1, 15, addr)
        .setTile(4, 1, 1, 0, 0, 0, 2, 0, 0, 2, 0, 0)
        .loadTile(0, 4 * 4, 1 * 4, 11 * 4, 2 * 4)
        .tileSize(0, 4 * 4, 1 * 4, 11 * 4, 2 * 4);
    run(b.end());
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    ASSERT_EQ(g_uploads[0].w, 8u);
    ASSERT_EQ(g_uploads[0].h, 2u);
    EXPECT_EQ(g_uploads[0].px[0], 20);
    EXPECT_EQ(g_uploads[0].px[7 * 4], 27);
    EXPECT_EQ(g_uploads[0].px[8 * 4], 36);
}

TEST_F(Textures, VertexMemoryTexturesAreKeyedByContent) {
    const u32 a = arena.alloc(0x1000);
    u8* saved[3] = {g_GfxBuffers[0], g_GfxBuffers[1], g_GfxBuffers[2]};
    g_GfxBuffers[0] = static_cast<u8*>(arena.host(a));
    g_GfxBuffers[1] = g_GfxBuffers[0] + 0x800;
    g_GfxBuffers[2] = g_GfxBuffers[0] + 0x1000;
    u8* p = static_cast<u8*>(arena.host(a + 0x900));
    std::memset(p, 0x10, 16);
    blockAt(a + 0x900, 16, 4, 1, 1, 8, 2);
    import_texture(0, 0);
    blockAt(a + 0x900, 16, 4, 1, 1, 8, 2);
    import_texture(0, 0);
    EXPECT_EQ(gfx_texture_cache_count(), 1);
    p[3] = 0x20; // rewritten in place
    blockAt(a + 0x900, 16, 4, 1, 1, 8, 2);
    import_texture(0, 0);
    EXPECT_EQ(gfx_texture_cache_count(), 2);
    ASSERT_EQ(g_uploads.size(), 2u);
    EXPECT_EQ(g_uploads[1].px[3 * 4], 0x20);
    for (int i = 0; i < 3; i++) {
        g_GfxBuffers[i] = saved[i];
    }
}

TEST_F(Textures, BaseLevelClipFollowsTheSwitch) {
    // 8 × 4 base level (16-bit, 64 bytes) followed by a 4 × 2 level: loaded as one block of 80.
    std::vector<u8> bytes(80, 0xFF);
    g_rdp.tex_lod = true;
    block(bytes, 0, 2, 2, 8, 4);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].h, 4u);
    EXPECT_TRUE(g_uploads[0].mips);
    g_uploads.clear();
    g_fix_mip_textures = false;
    block(bytes, 0, 2, 2, 8, 4);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].h, 5u); // the whole block as a taller image
}

// Authored mip chains: 16 × 4 I8 base with 8 × 2 and 4 × 1 levels following in TMEM.
TEST_F(Textures, AuthoredMipChainAndFallbacks) {
    g_con_lod = true;
    std::vector<u8> bytes(64 + 16 + 8);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = static_cast<u8>(i);
    }
    struct Case {
        const char* what;
        u32 shift2; // the second level's shifts
        int reason; // 0 accepted
    };
    const Case cases[] = {{"follows", 2, 0}, {"shift 0", 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_uploads.clear();
        gfx_texture_cache_clear();
        const u32 addr = arena.putBytes(bytes.data(), bytes.size());
        tst::DlBuilder b;
        b.otherModeH(20, 2, 1u << 20).otherModeH(16, 1, 1u << 16); // two-cycle, level of detail on
        b.texture(0xFFFF, 0xFFFF, 2, 0);
        b.textureImage(4, 1, 0, addr).setTile(4, 1, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0).loadBlock(7, 87, 0);
        // Base: line 2 words at TMEM 0; level 1: line 1 word at TMEM 8; level 2 at TMEM 10.
        b.setTile(4, 1, 2, 0, 0, 0, 2, 0, 0, 2, 0, 0).tileSize(0, 0, 0, 15 * 4, 3 * 4);
        b.setTile(4, 1, 1, 8, 1, 0, 2, 0, 1, 2, 0, 1).tileSize(1, 0, 0, 7 * 4, 1 * 4);
        b.setTile(4, 1, 1, 10, 2, 0, 2, 0, c.shift2, 2, 0, c.shift2).tileSize(2, 0, 0, 3 * 4, 0);
        run(b.end());
        const u32 fbBefore = gfx_texture_stats().conlod_fb[7], authBefore = gfx_texture_stats().conlod_auth;
        testing::internal::CaptureStderr();
        import_texture(0, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.reason == 0) {
            ASSERT_EQ(g_uploads.size(), 3u);
            EXPECT_EQ(g_uploads[0].level, 0);
            EXPECT_EQ(g_uploads[1].level, 1);
            EXPECT_EQ(g_uploads[1].w, 8u);
            EXPECT_EQ(g_uploads[1].h, 2u);
            EXPECT_EQ(g_uploads[1].px[0], 64); // the level's first byte
            EXPECT_EQ(g_uploads[2].w, 4u);
            EXPECT_EQ(g_uploads[2].px[4], 81);
            EXPECT_EQ(gfx_texture_stats().conlod_auth, authBefore + 1);
        } else {
            ASSERT_EQ(g_uploads.size(), 1u);
            EXPECT_EQ(g_uploads[0].level, -1);
            EXPECT_TRUE(g_uploads[0].mips);
            EXPECT_EQ(gfx_texture_stats().conlod_fb[7], fbBefore + 1);
            EXPECT_NE(log.find("ConLod: first fallback for reason 'shift-mismatch' (tile=0 fmt=4 siz=1"),
                      std::string::npos)
                << log;
        }
    }
    // The summary names both; it says nothing again until another texture is counted.
    testing::internal::CaptureStderr();
    gfx_conlod_summary("running");
    gfx_conlod_summary("running");
    const std::string sum = testing::internal::GetCapturedStderr();
    const std::string line = "ConLod (running): 1 textures with authored mip chains, 1 fell back to "
                             "generated mips [ shift-mismatch=1 ]";
    const size_t at = sum.find(line);
    EXPECT_NE(at, std::string::npos) << sum;
    EXPECT_EQ(sum.find("ConLod", at + 1), std::string::npos) << sum;
}

TEST_F(Textures, CacheEvictsTheLeastRecentlyUsed) {
    // 1,025 distinct textures (addresses 8 bytes apart). The first is drawn again after every
    // second one up to the 1,024th; only those hits keep it from being the oldest entry when
    // the 1,025th arrives.
    const u32 base = arena.alloc(8 * 1100);
    std::memset(arena.host(base), 0xFF, 8 * 1100);
    // The names are read from the entries this case binds: names recycled by earlier cases may
    // stand in the pool, so the count of fresh ones depends on what ran before.
    std::vector<u32> names(1025);
    blockAt(base, 8, 0, 2, 1, 4, 1);
    import_texture(0, 0);
    names[0] = gfx_texture_bound(0)->texture_id;
    for (u32 k = 1; k <= 1024; k++) {
        blockAt(base + 8 * k, 8, 0, 2, 1, 4, 1);
        import_texture(1, 0);
        names[k] = gfx_texture_bound(1)->texture_id;
        if (k % 2 == 0 && k < 1024) {
            const size_t before = g_uploads.size();
            blockAt(base, 8, 0, 2, 1, 4, 1);
            import_texture(0, 0);
            ASSERT_EQ(g_uploads.size(), before) << "a hit, not a new upload, at " << k;
        }
    }
    EXPECT_EQ(gfx_texture_cache_count(), 1024);
    // Texture 1 (least recent) went; the first stayed (hit: no new upload).
    const size_t uploads = g_uploads.size();
    blockAt(base, 8, 0, 2, 1, 4, 1);
    import_texture(0, 0);
    EXPECT_EQ(g_uploads.size(), uploads);
    blockAt(base + 8, 8, 0, 2, 1, 4, 1);
    import_texture(0, 0);
    EXPECT_EQ(g_uploads.size(), uploads + 1);
    // The names of evicted entries are reused: the 1,025th texture took texture 1's, texture 1
    // coming back took that of texture 2 (the oldest then), and 1,024 names served them all.
    EXPECT_EQ(names[1024], names[1]);
    EXPECT_EQ(gfx_texture_bound(0)->texture_id, names[2]);
    EXPECT_EQ(std::set<u32>(names.begin(), names.end()).size(), 1024u);
}

TEST_F(Textures, EvictedBoundEntryIsImportedAgain) {
    const u32 base = arena.alloc(8 * 1100);
    blockAt(base, 8, 0, 2, 1, 4, 1);
    import_texture(1, 0);
    g_rdp.textures_changed[1] = false;
    for (u32 k = 1; k <= 1024; k++) {
        blockAt(base + 8 * k, 8, 0, 2, 1, 4, 1);
        import_texture(0, 0);
    }
    EXPECT_TRUE(g_rdp.textures_changed[1]);
    EXPECT_EQ(rendering_state.textures[1], nullptr);
    EXPECT_EQ(gfx_texture_bound(1)->texture_id, 0u); // the blank entry
}

TEST_F(Textures, DeleteByAddressDropsOnlyThatAddress) {
    const u32 a = arena.alloc(64), b = arena.alloc(64);
    blockAt(a, 16, 0, 2, 1, 4, 2);
    import_texture(0, 0);
    blockAt(a, 8, 0, 2, 1, 4, 1); // same address, another size
    import_texture(0, 0);
    blockAt(a, 16, 4, 1, 1, 8, 2); // and another format
    import_texture(0, 0);
    blockAt(b, 16, 0, 2, 1, 4, 2);
    import_texture(1, 0);
    EXPECT_EQ(gfx_texture_cache_count(), 4);
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = false;
    gfx_texture_cache_delete(a);
    EXPECT_EQ(gfx_texture_cache_count(), 1);
    EXPECT_TRUE(g_rdp.textures_changed[0]);
    EXPECT_FALSE(g_rdp.textures_changed[1]);
    gfx_texture_cache_delete_range(b, b + 1);
    EXPECT_EQ(gfx_texture_cache_count(), 0);
    // Command 0x34 with address 0 empties the cache; names come back without new ones.
    blockAt(a, 16, 0, 2, 1, 4, 2);
    import_texture(0, 0);
    const int names = countCalls("new_texture");
    tst::DlBuilder l;
    l.forgetTextures(0);
    run(l.end());
    EXPECT_EQ(gfx_texture_cache_count(), 0);
    blockAt(a, 16, 0, 2, 1, 4, 2);
    import_texture(0, 0);
    EXPECT_EQ(countCalls("new_texture"), names);
}

TEST_F(Textures, AnisotropyMakesSamplersBeSetAgain) {
    block(std::vector<u8>(16, 0xFF), 0, 2, 1, 4, 2);
    import_texture(0, 0);
    gfx_texture_bound(0)->sampler_generation = 0;
    rec().clear();
    gfx_set_anisotropy_level(64);
    EXPECT_EQ(rec().texts({"set_anisotropy_level"}), std::vector<std::string>{"set_anisotropy_level(16)"});
    EXPECT_NE(gfx_texture_bound(0)->sampler_generation, 0u);
    gfx_set_anisotropy_level(-3);
    EXPECT_EQ(rec().texts({"set_anisotropy_level"}).back(), "set_anisotropy_level(1)");
}

TEST_F(Textures, StageLoadClearWaitsForTheFrameStart) {
    block(std::vector<u8>(16, 0xFF), 0, 2, 1, 4, 2);
    import_texture(0, 0);
    ASSERT_EQ(gfx_texture_cache_count(), 1);
    std::thread game([] { videoResetTextureCache(); });
    game.join();
    EXPECT_EQ(gfx_texture_cache_count(), 1); // not touched from the game thread
    gfx_run(tst::DlBuilder().end().commands().data());
    EXPECT_EQ(gfx_texture_cache_count(), 0);
}

// Texture-pack replacements drawn through the cache.
class TexturesWithPack : public Textures {
  protected:
    void SetUp() override {
        Textures::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directories("data/texpacks/p");
        g_CurrentStageToLoad = 90;
    }
    void TearDown() override {
        texpackInit(nullptr);
        std::filesystem::current_path(old_);
        Textures::TearDown();
    }
    void pack(int n, const std::string& png) {
        tst::writeFile("data/texpacks/p/" + std::to_string(n) + ".png", png);
        testing::internal::CaptureStderr();
        texpackInit("p");
        testing::internal::GetCapturedStderr();
    }
    tst::TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(TexturesWithPack, ReplacementByNumber) {
    pack(217, tst::pngSolid(8, 2, 10, 20, 30, 40));
    const u32 a = block(std::vector<u8>(16, 0xFF), 0, 2, 2, 8, 1);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{a}), 217);
    const u32 replacedBefore = gfx_texture_stats().replacements; // counted since the start
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].w, 8u);
    EXPECT_EQ(g_uploads[0].h, 2u);
    EXPECT_TRUE(g_uploads[0].mips);
    EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{10, 20, 30, 40}));
    EXPECT_EQ(gfx_texture_stats().replacements, replacedBefore + 1);
    // The same address without the pack makes another entry.
    texpackSetActive(0);
    block(std::vector<u8>(16, 0xFF), 0, 2, 2, 8, 1);
    import_texture(0, 0);
    EXPECT_EQ(gfx_texture_cache_count(), 2);
}

TEST_F(TexturesWithPack, OpaqueImagesAgainstTheConsoleTransparency) {
    pack(5, tst::pngSolid(4, 1, 100, 200, 50));
    struct Case {
        const char* what;
        u8 fmt, siz;
        std::vector<u8> bytes;
        bool accepted;
        u8 alpha; // when accepted
    };
    // Luminance (77 × 100 + 150 × 200 + 29 × 50) >> 8 = 152.
    const Case cases[] = {
        {"RGBA16 all opaque", 0, 2, {0, 1, 0, 1, 0, 1, 0, 1}, true, 255},
        {"RGBA16 one transparent texel", 0, 2, {0, 1, 0, 0, 0, 1, 0, 1}, false, 0},
        {"IA8", 3, 1, {0, 0, 0, 0, 0, 0, 0, 0}, true, 152},
        {"I4", 4, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true, 152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_uploads.clear();
        gfx_texture_cache_clear();
        const u32 a = block(c.bytes, c.fmt, c.siz, 1, c.siz == 0 ? 16 : c.siz == 1 ? 8 : 4, 1);
        texpackRegister(reinterpret_cast<const void*>(uintptr_t{a}), 5);
        testing::internal::CaptureStderr();
        import_texture(0, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(g_uploads.size(), 1u);
        if (c.accepted) {
            EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{100, 200, 50, c.alpha}));
        } else {
            EXPECT_EQ(g_uploads[0].px[0], 0); // the console texels
            EXPECT_NE(
                log.find("D615: texpack texture 5 is opaque but the original has transparency (fmt 0 siz 2)"),
                std::string::npos)
                << log;
            uint32_t tag = 0;
            EXPECT_EQ(texpackLookup(5, &tag), 0); // remembered as having no usable image
            pack(5, tst::pngSolid(4, 1, 100, 200, 50));
        }
    }
}

TEST_F(TexturesWithPack, LargeImageIsScaledToTheMaximum) {
    // A backend maximum far below real ones keeps the image small.
    g_maxTex = 64;
    max_tex_size_cached = 0;
    gfx_textures_init();
    setenv("QF_TEXPACK_MAXDIM", "0", 1);
    pack(9, tst::pngSolid(128, 128, 90, 80, 70));
    unsetenv("QF_TEXPACK_MAXDIM");
    const u32 a = block(std::vector<u8>(16, 0xFF), 0, 2, 2, 8, 1);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{a}), 9);
    testing::internal::CaptureStderr();
    import_texture(0, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].w, 64u);
    EXPECT_EQ(g_uploads[0].h, 64u);
    // A flat image stays flat through the filter (weights sum to one).
    EXPECT_EQ(px(g_uploads[0], 64 * 40 + 7), (std::vector<u8>{90, 80, 70, 255}));
    EXPECT_NE(log.find("D625: texpack image 128x128 exceeds the GL max (64); downscaled to 64x64"),
              std::string::npos)
        << log;
}

TEST_F(TexturesWithPack, PaddedToTheTmemTile) {
    // A 100 × 50 image for a tile showing 32 × 16 of a 64 × 16 TMEM area (16-bit, line 16 words).
    std::vector<u8> img(100 * 50 * 4);
    for (u32 y = 0; y < 50; y++) {
        for (u32 x = 0; x < 100; x++) {
            u8* p = &img[(y * 100 + x) * 4];
            p[0] = static_cast<u8>(x), p[1] = static_cast<u8>(y), p[2] = 0, p[3] = 255;
        }
    }
    pack(12, tst::pngRgba(100, 50, img));
    const u32 a = block(std::vector<u8>(64 * 16 * 2, 0xFF), 0, 2, 16, 32, 16);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{a}), 12);
    testing::internal::CaptureStderr();
    import_texture(0, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_uploads.size(), 1u);
    // sx = 100 / 32 = 3.125; padded 64 × 3.125 = 200 wide, 16 × 50 / 16 = 50 high.
    EXPECT_EQ(g_uploads[0].w, 200u);
    EXPECT_EQ(g_uploads[0].h, 50u);
    EXPECT_EQ(px(g_uploads[0], 10 * 200 + 99), (std::vector<u8>{99, 10, 0, 255}));
    EXPECT_EQ(px(g_uploads[0], 10 * 200 + 150), (std::vector<u8>{99, 10, 0, 255}));
    EXPECT_EQ(px(g_uploads[0], 10 * 200 + 199), (std::vector<u8>{99, 10, 0, 255}));
    EXPECT_NE(log.find("D638: texpack image 100x50 padded to 200x50 (visible 32x16 of a 64x16 TMEM tile)"),
              std::string::npos)
        << log;
}

TEST_F(TexturesWithPack, FingerprintReplacement) {
    // I8 texture, 8 × 2, not registered: found by the CRC of its rows.
    std::vector<u8> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The CRC itself is pinned by the texture-pack tests; here it only names the file.
    const u32 crc = texpackRiceCrc(bytes.data(), 8, 2, 8);
    char name[64];
    snprintf(name, sizeof name, "data/texpacks/p/fp/quillfern#%08X#4#1.png", crc);
    std::filesystem::create_directories("data/texpacks/p/fp");
    tst::writeFile(name, tst::pngSolid(8, 2, 7, 7, 7, 200));
    testing::internal::CaptureStderr();
    texpackInit("p");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(texpackFpCount(), 1);
    // The counts run since the start and the summary's since its last line: both read from here.
    const u32 i8HitsBefore = gfx_texture_stats().texfp_i8_hits;
    u32 taken[6];
    gfx_texfp_counts_take(taken);
    block(bytes, 4, 1, 1, 8, 2);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{7, 7, 7, 200}));
    EXPECT_EQ(gfx_texture_stats().texfp_i8_hits, i8HitsBefore + 1);

    // Every 600 frames a pass sums the lookups up and starts counting again.
    const Gfx_le end[1] = {{u64{0xB8} << 24, 0}};
    ASSERT_TRUE(gfx_register_host_range(end, sizeof end));
    std::string sums;
    for (u32 frame : {600u, 1200u}) {
        videoTestFrameCounter().store(frame);
        testing::internal::CaptureStderr();
        gfx_frame_body(end, false, nullptr, 0, nullptr, nullptr);
        sums += testing::internal::GetCapturedStderr();
    }
    gfx_clear_host_ranges();
    EXPECT_EQ(
        sums.find("D1203 texpack fingerprint: 1 lookups, 1 pack hits (I8, the font's format: 1, 1 hits); CI: "
                  "0 lookups, 0 hits"),
        sums.rfind("D1203 texpack fingerprint: "))
        << "one summary, then none with nothing new: " << sums;
    EXPECT_NE(sums.find("D1203 texpack fingerprint: 1 lookups"), std::string::npos) << sums;
}

// Program data (native words) is read word-swapped; a block loaded without the line increment
// has its odd rows' halves exchanged back.
TEST_F(Textures, ProgramDataIsNormalisedAndOddRowsSwapped) {
    // Console-order texels: texel i = (i << 11) | 1, 4 per 8-byte row, 4 rows.
    u8 console[32];
    for (u32 i = 0; i < 16; i++) {
        const u16 v = static_cast<u16>(i << 11 | 1);
        console[2 * i] = static_cast<u8>(v >> 8), console[2 * i + 1] = static_cast<u8>(v);
    }
    static u32 words[8];
    for (u32 k = 0; k < 8; k++) {
        words[k] = u32{console[4 * k]} << 24 | u32{console[4 * k + 1]} << 16 | u32{console[4 * k + 2]} << 8 |
                   console[4 * k + 3];
    }
    ASSERT_TRUE(gfx_register_host_range(words, sizeof words));
    const u64 host = reinterpret_cast<uintptr_t>(words);
    tst::DlBuilder b;
    b.textureImage(0, 2, 0, host)
        .setTile(0, 2, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0)
        .loadBlock(7, 15, 0)
        .setTile(0, 2, 1, 0, 0, 0, 2, 0, 0, 2, 0, 0)
        .tileSize(0, 0, 0, 3 * 4, 3 * 4);
    run(b.end());
    import_texture(0, 0);
    gfx_clear_host_ranges();
    ASSERT_EQ(g_uploads.size(), 1u);
    ASSERT_EQ(g_uploads[0].w, 4u);
    ASSERT_EQ(g_uploads[0].h, 4u);
    // Row 0 as stored: texel 1 → 1 × 255 / 31 = 8. Row 1 (texels 4-7) comes back as 6, 7, 4, 5.
    const u8 want[8] = {0, 8, 16, 24, 49, 57, 32, 41};
    for (u32 i = 0; i < 8; i++) {
        EXPECT_EQ(g_uploads[0].px[i * 4], want[i]) << i;
    }
}

// A colour-indexed texture found by fingerprint: the palette CRC covers the entries up to the
// largest index used, so an unused entry changing does not matter.
TEST_F(TexturesWithPack, ColourIndexedFingerprintUsesOnlyTheEntriesInUse) {
    const std::vector<u8> bytes = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1, 2, 2, 2, 2}; // CI8 8 × 2, largest 3
    for (int e = 0; e < 256; e++) {
        g_rdp.palette[e] = static_cast<u16>(0x1001 + e);
    }
    g_rdp.palette_fmt = 0x8000;
    u8 pal[8];
    for (int e = 0; e < 4; e++) {
        pal[2 * e] = static_cast<u8>(g_rdp.palette[e] >> 8),
                pal[2 * e + 1] = static_cast<u8>(g_rdp.palette[e]);
    }
    // The CRC functions are pinned by the texture-pack tests; here they only name the file.
    const u32 crc = texpackRiceCrcGlide(bytes.data(), 8, 2, 8);
    const u32 palCrc = texpackRiceCrcGlide(pal, 8, 1, 0);
    char name[96];
    snprintf(name, sizeof name, "data/texpacks/p/fp/quillfern#%08X#2#1#%08X.png", crc, palCrc);
    std::filesystem::create_directories("data/texpacks/p/fp");
    tst::writeFile(name, tst::pngSolid(8, 2, 1, 2, 3, 100));
    testing::internal::CaptureStderr();
    texpackInit("p");
    testing::internal::GetCapturedStderr();
    g_rdp.palette[10] = 0xFFFF;                                 // not used by the texture
    const u32 ciHitsBefore = gfx_texture_stats().texfp_ci_hits; // counted since the start
    block(bytes, 2, 1, 1, 8, 2);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(px(g_uploads[0], 0), (std::vector<u8>{1, 2, 3, 100}));
    EXPECT_EQ(gfx_texture_stats().texfp_ci_hits, ciHitsBefore + 1);
    // Entry 3 is used: changing it misses, and the console texels are drawn.
    g_uploads.clear();
    g_rdp.palette[3] = 0x0001;
    g_rdp.palette_hash ^= 1; // the palette load's hash changes with it
    block(bytes, 2, 1, 1, 8, 2);
    import_texture(0, 0);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(px(g_uploads[0], 3), (std::vector<u8>{0, 0, 0, 255}));
    EXPECT_EQ(gfx_texture_stats().texfp_ci_hits, ciHitsBefore + 1);
}
