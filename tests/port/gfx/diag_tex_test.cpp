// Texture-import traces: the lines each switch prints for fixture textures, the dump files
// read back, the tick counters, and silence with every switch off.
#include "gfx/diag_tex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/main/dyn.h"
#include "game/stage/lv.h"
#include "gfx/addr.h"
#include "gfx/diag.h"
#include "gfx/textures.h"
#include "gfx_test_common.h"
#include "pngmake.h"
#include "tempdir.h"
#include "texpack/texpack.h"
#include "video/video_internal.h"

// The video code's frame counter, set to 7 for the lines that print it.
const bool s_frameSet = (videoTestFrameCounter().store(7), true);

namespace {

struct Upload {
    u32 w, h;
};
std::vector<Upload> g_uploads;
bool g_slowUploads = false;

void captureUpload(const u8*, u32 w, u32 h, bool) {
    if (g_slowUploads) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    g_uploads.push_back({w, h});
}

std::string ptr(u64 a) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", reinterpret_cast<const void*>(static_cast<uintptr_t>(a)));
    return b;
}

std::string hexU(u64 a) {
    char b[32];
    std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(a));
    return b;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

class TexDiag : public gfxtest::GfxTest {
  protected:
    void SetUp() override {
        for (const char* v :
             {"QF_TEXRECT_CENSUS", "QF_KLDBG", "QF_TEXFP_TRACE", "QF_DTEX", "QF_TEXDUMP", "QF_TEXDUMPROW",
              "QF_TEXRAW", "QF_TEXDUMP_ADDR", "QF_D229", "QF_TEXIMP2", "QF_TEXPITCH"}) {
            unsetenv(v);
        }
        GfxTest::SetUp();
        rec().rapi.upload_texture = captureUpload;
        rec().rapi.get_max_texture_size = [] { return 256; };
        max_tex_size_cached = 0;
        gfx_textures_init();
        g_uploads.clear();
        g_slowUploads = false;
        g_fix_mip_textures = true;
        g_con_lod = false;
        g_rdp.tex_lod = false;
        texpackInit(nullptr);
        texpackRegistryReset();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directories("data/texpacks/p");
        g_CurrentStageToLoad = 90;
    }
    void TearDown() override {
        texpackInit(nullptr);
        std::filesystem::current_path(old_);
    }
    // A pack with an image for each number (and fingerprint files already written).
    void pack(const std::vector<int>& numbers) {
        for (int n : numbers) {
            tst::writeFile("data/texpacks/p/" + std::to_string(n) + ".png", tst::pngSolid(8, 2, 10, 20, 30));
        }
        testing::internal::CaptureStderr();
        texpackInit("p");
        testing::internal::GetCapturedStderr();
    }
    // Loads bytes as one block in the load format and describes tile 0 over them in the tile
    // format (the same unless given).
    u32 block(const std::vector<u8>& bytes, u8 fmt, u8 siz, u32 lineWords, u32 w, u32 h, int tileFmt = -1,
              int tileSiz = -1) {
        const u32 addr = arena.putBytes(bytes.data(), bytes.size());
        blockAt(addr, static_cast<u32>(bytes.size()), fmt, siz, lineWords, w, h, tileFmt, tileSiz);
        return addr;
    }
    void blockAt(u32 addr, u32 size, u8 fmt, u8 siz, u32 lineWords, u32 w, u32 h, int tileFmt = -1,
                 int tileSiz = -1) {
        tst::DlBuilder b;
        b.textureImage(fmt, 2, 0, addr)
            .setTile(fmt, 2, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadBlock(7, size / 2 - 1, 1)
            .setTile(tileFmt < 0 ? fmt : tileFmt, tileSiz < 0 ? siz : tileSiz, lineWords, 0, 0, 0, 2, 0, 0, 2,
                     0, 0)
            .tileSize(0, 0, 0, (w - 1) * 4, (h - 1) * 4);
        run(b.end());
    }
    // Imports tile 0 and returns what was written to standard error.
    std::string import() {
        testing::internal::CaptureStderr();
        import_texture(0, 0);
        return testing::internal::GetCapturedStderr();
    }
    static std::vector<u8> counting(u32 n, u8 first = 0x12) {
        std::vector<u8> v(n);
        for (u32 i = 0; i < n; i++) {
            v[i] = static_cast<u8>(first + i);
        }
        return v;
    }
    tst::TempDir dir_;
    std::filesystem::path old_;
};

// Every trace's text, absent.
void expectSilent(const std::string& err) {
    for (const char* tag : {"D1204", "KLCLIP", "D1203", "QF_DTEX", "QF_TEXI", "QF_TEXN", "QF_TEXA",
                            "D229:", "TEXIMP2", "texdump"}) {
        EXPECT_EQ(err.find(tag), std::string::npos) << tag << "\n" << err;
    }
}

TEST_F(TexDiag, SwitchesOffPrintAndWriteNothing) {
    pack({217});
    std::string err;
    // A pack-replaced texture cut to its base level, a CI8 load under an RGBA16 tile, a texture
    // rectangle of a numbered texture.
    const u32 a = block(counting(64), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{a}), 217);
    err += import();
    block(counting(32), 2, 1, 2, 8, 2, 0, 2);
    err += import();
    const u32 b = block(counting(32, 0x40), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{b}), 300);
    testing::internal::CaptureStderr();
    run(tst::DlBuilder().otherMode(0x200000, 0).texRect(0, 0, 28, 4, 0, 0, 0, 4 * 1024, 1024).end());
    gfx_flush();
    err += testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_texdiag(), 0u);
    EXPECT_GE(g_uploads.size(), 2u);
    expectSilent(err);
    EXPECT_FALSE(std::filesystem::exists("texdump"));
}

TEST_F(TexDiag, VanillaImportLines) {
    setenv("QF_DTEX", "1", 1);
    setenv("QF_TEXIMP2", "1", 1);
    setenv("QF_TEXDUMP", "1", 1);
    g_rdp.palette[0] = 0x1234, g_rdp.palette[1] = 0xABCD, g_rdp.palette[2] = 0, g_rdp.palette[3] = 0xFFFF;
    // RGBA16, 8 × 2 texels, line 2 words (16 bytes), loaded as one block of 32.
    const u32 a = block(counting(32), 0, 2, 2, 8, 2);
    std::string err = import();
    EXPECT_NE(err.find("TEXIMP2[0] tile=0 fmt=0 siz=2 eff=(0,2) src_fmt=0 addr=" + ptr(a) + " size=32\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("QF_DTEX[0] addr=" + ptr(a) +
                       " fmt=0 siz=2 lod=0  tile=8x2  row=16 line=32 full=32 size=32 -> upload=8x2\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("QF_TEXI[0] addr=" + ptr(a) +
                       " fmt=0 siz=2 palfmt=0 palidx=0 size=32 tile=8x2 pal[0..3]=1234 abcd 0000 ffff\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("QF_TEXN[0] carray=0 dxt0=0 d75=0 rawaddr=" + hexU(a) +
                       " line=32 size=32 raw8= 12 13 14 15 16 17 18 19 norm8= 12 13 14 15 16 17 18 19\n"),
              std::string::npos)
        << err;
    // A hit converts nothing and prints nothing; the next conversion is import 1.
    block(counting(32), 0, 2, 2, 8, 2);
    err = import();
    EXPECT_NE(err.find("TEXIMP2[1] "), std::string::npos) << err;
    EXPECT_NE(err.find("QF_DTEX[1] "), std::string::npos) << err;
    EXPECT_NE(err.find("QF_TEXI[1] "), std::string::npos) << err;
    blockAt(a, 32, 0, 2, 2, 8, 2);
    EXPECT_EQ(import(), "");
    EXPECT_FALSE(std::filesystem::exists("texdump")) << "no file switch set";
}

TEST_F(TexDiag, ImportFlagsOverTallAndStrided) {
    setenv("QF_DTEX", "1", 1);
    // Four rows loaded under a tile of two: more than one row over.
    block(counting(64), 0, 2, 2, 8, 2);
    std::string err = import();
    EXPECT_NE(err.find("tile=8x2  row=16 line=64 full=64 size=64 -> upload=8x4  <-- OVER-TALL (mip "
                       "contamination?)\n"),
              std::string::npos)
        << err;
    // Three rows under two: one over is not flagged.
    block(counting(48), 0, 2, 2, 8, 2);
    err = import();
    EXPECT_NE(err.find("size=48 -> upload=8x3\n"), std::string::npos) << err;
    // 32-bit: 8 × 2 texels take 64 bytes, two rows of two 16-byte lines; not over-tall.
    block(counting(64), 0, 3, 2, 8, 2);
    err = import();
    EXPECT_NE(err.find("QF_DTEX[2] addr="), std::string::npos) << err;
    EXPECT_NE(err.find(" fmt=0 siz=3 lod=0  tile=8x2  row=16 line=64 full=64 size=64 -> upload=8x2\n"),
              std::string::npos)
        << err;
    // Two rows of 8 texels out of an image 16 texels wide: a window with a pitch of 32 bytes.
    const u32 img = arena.putBytes(counting(64).data(), 64);
    tst::DlBuilder b;
    b.textureImage(0, 2, 15, img)
        .setTile(0, 2, 2, 0, 7, 0, 0, 0, 0, 0, 0, 0)
        .loadTile(7, 0, 0, 7 * 4, 1 * 4)
        .setTile(0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 0, 0)
        .tileSize(0, 0, 0, 7 * 4, 1 * 4);
    run(b.end());
    err = import();
    EXPECT_NE(err.find("QF_DTEX[3] addr=" + ptr(img) +
                       " fmt=0 siz=2 lod=0  tile=8x2  row=16 line=16 full=32 size=32 -> upload=8x2  <-- "
                       "STRIDED (pitch shear?)\n"),
              std::string::npos)
        << err;
}

TEST_F(TexDiag, FirstSixtyFourImportsOnly) {
    setenv("QF_DTEX", "1", 1);
    setenv("QF_TEXIMP2", "1", 1);
    std::string err;
    for (int k = 0; k < 66; k++) {
        block(counting(32, static_cast<u8>(k)), 0, 2, 2, 8, 2);
        err += import();
    }
    EXPECT_EQ(countOf(err, "QF_DTEX["), 64u);
    EXPECT_EQ(countOf(err, "TEXIMP2["), 64u);
    EXPECT_NE(err.find("QF_DTEX[63] "), std::string::npos);
    EXPECT_EQ(err.find("QF_DTEX[64] "), std::string::npos);
}

TEST_F(TexDiag, RgbaTileOverColourIndexedLoad) {
    setenv("QF_D229", "1", 1);
    setenv("QF_TEXIMP2", "1", 1);
    std::string err;
    u32 first = 0;
    for (int k = 0; k < 10; k++) {
        // Loaded as CI (the load's format), read by an RGBA16 tile with palette bank 0.
        const u32 a = block(counting(32, static_cast<u8>(k)), 2, 1, 2, 8, 2, 0, 2);
        first = k == 0 ? a : first;
        err += import();
    }
    EXPECT_NE(err.find("D229: RGBA16 tile over CI8 source -> ci8 import (addr=" + ptr(first) +
                       " size=32 palidx=0)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(countOf(err, "D229: "), 8u);
    EXPECT_NE(err.find("TEXIMP2[0] tile=0 fmt=0 siz=2 eff=(2,1) src_fmt=2 addr=" + ptr(first) + " size=32\n"),
              std::string::npos)
        << err;
    // A plain RGBA16 load decodes as itself and is not traced.
    block(counting(32, 0x80), 0, 2, 2, 8, 2);
    err = import();
    EXPECT_EQ(err.find("D229"), std::string::npos) << err;
    EXPECT_NE(err.find("eff=(0,2) src_fmt=0 "), std::string::npos) << err;
}

TEST_F(TexDiag, BaseLevelClipOfPackReplacedTextures) {
    setenv("QF_KLDBG", "1", 1);
    pack({217, 218, 9});
    static const std::vector<u8> hostImage(2 * 2 * 4, 200); // kept by the pack, not copied
    const int host = texpackHostAdd(hostImage.data(), 2, 2);
    ASSERT_GE(host, 0x10000);
    // 4 rows of 16 bytes loaded, the tile shows 2: cut to 2.
    const u32 a = block(counting(64), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{a}), 217);
    std::string err = import();
    EXPECT_NE(err.find("KLCLIP tn=217 tile=0 row=16 tile_h=2 size=64 -> rows 2\n"), std::string::npos) << err;
    // The same number again: not printed.
    const u32 a2 = block(counting(64, 1), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{a2}), 217);
    EXPECT_EQ(import().find("KLCLIP"), std::string::npos);
    // Nothing to cut: printed with the rows as they were.
    const u32 b = block(counting(64), 0, 2, 2, 8, 4);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{b}), 218);
    err = import();
    EXPECT_NE(err.find("KLCLIP tn=218 tile=0 row=16 tile_h=4 size=64 -> rows 4\n"), std::string::npos) << err;
    // A tile of one row is never cut: all four loaded rows remain.
    const u32 one = block(counting(64, 2), 0, 2, 2, 8, 1);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{one}), 9);
    err = import();
    EXPECT_NE(err.find("KLCLIP tn=9 tile=0 row=16 tile_h=1 size=64 -> rows 4\n"), std::string::npos) << err;
    // A host image's id.
    const u32 c = block(counting(64, 3), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{c}), host);
    err = import();
    EXPECT_NE(err.find("KLCLIP tn=" + std::to_string(host) + " tile=0 row=16 tile_h=2 size=64 -> rows 2\n"),
              std::string::npos)
        << err;
    // Level-of-detail texturing on: the clip is not the pack's, nothing printed.
    g_rdp.tex_lod = true;
    const u32 d = block(counting(64, 5), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{d}), 218);
    EXPECT_EQ(import().find("KLCLIP"), std::string::npos);
}

TEST_F(TexDiag, TextureRectangleCensus) {
    setenv("QF_TEXRECT_CENSUS", "1", 1);
    const u32 a = block(counting(32), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{a}), 300);
    auto rect = [&] {
        testing::internal::CaptureStderr();
        run(tst::DlBuilder().otherMode(0x200000, 0).texRect(0, 0, 28, 4, 0, 0, 0, 4 * 1024, 1024).end());
        gfx_flush();
        return testing::internal::GetCapturedStderr();
    };
    std::string err = rect();
    ASSERT_GE(g_uploads.size(), 1u) << "the rectangle imported its texture";
    EXPECT_NE(err.find("D1204 texrect texnum 300\n"), std::string::npos) << err;
    // Once per number.
    gfx_texture_cache_clear();
    EXPECT_EQ(rect().find("D1204"), std::string::npos);
    // Outside a rectangle, or a texture without a number: nothing.
    const u32 b = block(counting(32, 0x50), 0, 2, 2, 8, 2);
    texpackRegister(reinterpret_cast<const void*>(uintptr_t{b}), 301);
    EXPECT_EQ(import().find("D1204"), std::string::npos);
    block(counting(32, 0x60), 0, 2, 2, 8, 2);
    EXPECT_EQ(rect().find("D1204"), std::string::npos);
}

TEST_F(TexDiag, FingerprintLookups) {
    setenv("QF_TEXFP_TRACE", "1", 1);
    // A pack with one fingerprint file: an I8 8 × 2 texture.
    const std::vector<u8> i8 = counting(16, 1);
    const u32 crc = texpackRiceCrc(i8.data(), 8, 2, 8);
    char name[96];
    std::snprintf(name, sizeof name, "data/texpacks/p/fp/quillfern#%08X#4#1.png", crc);
    std::filesystem::create_directories("data/texpacks/p/fp");
    tst::writeFile(name, tst::pngSolid(8, 2, 7, 7, 7, 200));
    pack({});
    ASSERT_EQ(texpackFpCount(), 1);
    block(i8, 4, 1, 1, 8, 2);
    std::string err = import();
    char want[160];
    std::snprintf(
        want, sizeof want,
        "D1203 fp: fmt 4 siz 1 tile 8x2 line 16 bpl 8 stride 8 th 2 windowed 0 have 16 -> %08X#4#1 HIT\n",
        crc);
    EXPECT_NE(err.find(want), std::string::npos) << err;
    // Only the first lookup of each kind.
    block(counting(16, 9), 4, 1, 1, 8, 2);
    EXPECT_EQ(import().find("D1203"), std::string::npos);
    // A CI8 miss: its line and, with indices up to 3, the 8 palette bytes it hashed.
    for (int e = 0; e < 256; e++) {
        g_rdp.palette[e] = static_cast<u16>(0x1001 + e);
    }
    g_rdp.palette_fmt = 0x8000;
    const std::vector<u8> ci = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    const u8 pal[8] = {0x10, 0x01, 0x10, 0x02, 0x10, 0x03, 0x10, 0x04};
    const u32 ciCrc = texpackRiceCrcGlide(ci.data(), 8, 2, 8);
    const u32 palCrc = texpackRiceCrcGlide(pal, 8, 1, 0);
    block(ci, 2, 1, 1, 8, 2);
    err = import();
    std::snprintf(
        want, sizeof want,
        "D1203 fp CI: siz 1 w 8 h 2 rowbytes 8 stride 8 windowed 0 cimax 3 pal 0 -> %08X#2#1#%08X miss\n",
        ciCrc, palCrc);
    EXPECT_NE(err.find(want), std::string::npos) << err;
    std::snprintf(want, sizeof want, "D1203 fp CI pal %08X: 1001100210031004\n", palCrc);
    EXPECT_NE(err.find(want), std::string::npos) << err;
    block(ci, 2, 1, 1, 8, 2);
    EXPECT_EQ(import().find("D1203"), std::string::npos);
}

TEST_F(TexDiag, WindowedColourIndexedLookup) {
    setenv("QF_TEXFP_TRACE", "1", 1);
    std::filesystem::create_directories("data/texpacks/p/fp");
    tst::writeFile("data/texpacks/p/fp/quillfern#00000000#4#1.png", tst::pngSolid(8, 2, 7, 7, 7));
    pack({});
    for (int e = 0; e < 256; e++) {
        g_rdp.palette[e] = static_cast<u16>(0x1001 + e);
    }
    g_rdp.palette_fmt = 0x8000;
    // CI8 8 × 2 out of an image 16 texels wide: rows of 8 bytes every 16; indices 0-7 and 16-23.
    const std::vector<u8> image = counting(32, 0);
    const u32 img = arena.putBytes(image.data(), image.size());
    tst::DlBuilder b;
    b.textureImage(2, 1, 15, img)
        .setTile(2, 1, 1, 0, 7, 0, 0, 0, 0, 0, 0, 0)
        .loadTile(7, 0, 0, 7 * 4, 1 * 4)
        .setTile(2, 1, 1, 0, 0, 0, 2, 0, 0, 2, 0, 0)
        .tileSize(0, 0, 0, 7 * 4, 1 * 4);
    run(b.end());
    const std::string err = import();
    std::vector<u8> pal(48);
    std::string palHex;
    for (int e = 0; e < 24; e++) {
        pal[2 * e] = 0x10, pal[2 * e + 1] = static_cast<u8>(e + 1);
        char h[8];
        std::snprintf(h, sizeof h, "10%02X", e + 1);
        palHex += h;
    }
    const u32 crc = texpackRiceCrcGlide(image.data(), 8, 2, 16);
    const u32 palCrc = texpackRiceCrcGlide(pal.data(), 48, 1, 0);
    char want[160];
    std::snprintf(
        want, sizeof want,
        "D1203 fp CI: siz 1 w 8 h 2 rowbytes 8 stride 16 windowed 1 cimax 23 pal 0 -> %08X#2#1#%08X miss\n",
        crc, palCrc);
    EXPECT_NE(err.find(want), std::string::npos) << err;
    std::snprintf(want, sizeof want, "D1203 fp CI pal %08X: ", palCrc);
    EXPECT_NE(err.find(want + palHex + "\n"), std::string::npos) << err;
}

TEST_F(TexDiag, ColourIndexedPaletteBytesOnlyForSmallIndices) {
    setenv("QF_TEXFP_TRACE", "5", 1);
    std::filesystem::create_directories("data/texpacks/p/fp");
    tst::writeFile("data/texpacks/p/fp/quillfern#00000000#4#1.png", tst::pngSolid(8, 2, 7, 7, 7));
    pack({});
    ASSERT_EQ(texpackFpCount(), 1);
    g_rdp.palette_fmt = 0x8000;
    std::vector<u8> ci(16, 0);
    ci[5] = 64; // largest index 64
    block(ci, 2, 1, 1, 8, 2);
    const std::string err = import();
    EXPECT_NE(err.find(" cimax 64 pal 0 -> "), std::string::npos) << err;
    EXPECT_EQ(err.find("D1203 fp CI pal "), std::string::npos) << err;
}

TEST_F(TexDiag, DumpFilesReadBack) {
    setenv("QF_TEXDUMP", "1", 1);
    setenv("QF_TEXDUMPROW", "1", 1);
    setenv("QF_TEXRAW", "1", 1);
    // The second texture's address (the arena hands out 16-byte aligned addresses in order).
    const u32 a = block(counting(32), 0, 2, 2, 8, 2);
    const std::vector<u8> second = {0, 0, 5, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77};
    const u32 b = arena.putBytes(second.data(), second.size());
    setenv("QF_TEXDUMP_ADDR", hexU(b).c_str(), 1);
    std::string err = import();
    blockAt(b, 32, 0, 2, 2, 8, 2);
    err += import();
    // Row dumps are named by address, format and size; raw ones by import and upload size.
    const std::string rowA = "texdump/row_" + hexU(a) + "_f0_s2.bin";
    ASSERT_TRUE(tst::fileExists(rowA)) << err;
    const std::string ra = tst::readFile(rowA);
    ASSERT_EQ(ra.size(), 32u);
    EXPECT_EQ(static_cast<u8>(ra[0]), 0x12);
    EXPECT_EQ(static_cast<u8>(ra[31]), 0x31);
    EXPECT_EQ(tst::readFile("texdump/r000_f0_s2_8x2.bin"), ra);
    EXPECT_EQ(tst::readFile("texdump/r001_f0_s2_8x2.bin").size(), 32u);
    // The address dump: min 0, max 0x77, three non-zero bytes of 32.
    const std::string ab = tst::readFile("texdump/a00001_8x2.bin");
    ASSERT_EQ(ab.size(), 32u);
    EXPECT_EQ(static_cast<u8>(ab[2]), 5);
    EXPECT_EQ(static_cast<u8>(ab[31]), 0x77);
    EXPECT_FALSE(tst::fileExists("texdump/a00000_8x2.bin"));
    EXPECT_NE(err.find("QF_TEXA[1] dls=7 addr=" + ptr(b) +
                       " fmt=0 siz=2 size=32 min=0 max=119 nonzero=3/32 file=texdump/a00001_8x2.bin\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(countOf(err, "QF_TEXA["), 1u);
}

TEST_F(TexDiag, ProgramDataIsDumpedInConsoleOrder) {
    setenv("QF_TEXDUMP", "1", 1);
    setenv("QF_TEXDUMPROW", "1", 1);
    // Native words 0x11223344 0x55667788 …: stored low byte first on this host, read back in
    // console order as the words' bytes high first.
    static u32 words[8] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 1, 2, 3, 4};
    ASSERT_TRUE(gfx_register_host_range(words, sizeof words));
    const u64 host = reinterpret_cast<uintptr_t>(words);
    tst::DlBuilder b;
    b.textureImage(0, 2, 0, host)
        .setTile(0, 2, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0)
        .loadBlock(7, 15, 1)
        .setTile(0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 0, 0)
        .tileSize(0, 0, 0, 7 * 4, 1 * 4);
    run(b.end());
    const std::string err = import();
    gfx_clear_host_ranges();
    EXPECT_NE(err.find("QF_TEXN[0] carray=1 dxt0=0 d75=0 rawaddr=" + hexU(host) +
                       " line=32 size=32 raw8= 44 33 22 11 88 77 66 55 norm8= 11 22 33 44 55 66 77 88\n"),
              std::string::npos)
        << err;
    const std::string row = tst::readFile("texdump/row_" + hexU(host) + "_f0_s2.bin");
    ASSERT_EQ(row.size(), 32u);
    EXPECT_EQ(static_cast<u8>(row[0]), 0x11);
    EXPECT_EQ(static_cast<u8>(row[7]), 0x88);
    EXPECT_EQ(static_cast<u8>(row[19]), 0x01);
}

TEST_F(TexDiag, RawDumpsStopAfterFourHundredExceptSizeFourFourEight) {
    setenv("QF_TEXDUMP", "1", 1);
    setenv("QF_TEXRAW", "1", 1);
    testing::internal::CaptureStderr();
    for (int k = 0; k < 401; k++) {
        block(counting(32, static_cast<u8>(k)), 0, 2, 2, 8, 2);
        import_texture(0, 0);
    }
    // Import 401: 448 bytes (16 rows of 28), then import 402 of 32 bytes.
    block(counting(448), 0, 2, 4, 16, 14);
    import_texture(0, 0);
    block(counting(32, 0xF0), 0, 2, 2, 8, 2);
    import_texture(0, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tst::fileExists("texdump/r399_f0_s2_8x2.bin"));
    EXPECT_FALSE(tst::fileExists("texdump/r400_f0_s2_8x2.bin"));
    EXPECT_EQ(tst::readFile("texdump/r401_f0_s2_16x14.bin").size(), 448u);
    EXPECT_FALSE(tst::fileExists("texdump/r402_f0_s2_8x2.bin"));
}

TEST_F(TexDiag, FailedDumpIsLoggedAndTheImportGoesOn) {
    setenv("QF_TEXDUMP", "1", 1);
    setenv("QF_TEXDUMPROW", "1", 1);
    tst::writeFile("texdump", "a file where the folder would be");
    block(counting(32), 0, 2, 2, 8, 2);
    const std::string err = import();
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_NE(err.find("texdump: could not write texdump/row_"), std::string::npos) << err;
    EXPECT_NE(err.find("QF_TEXN[0] "), std::string::npos) << err;
    // Logged a bounded number of times.
    std::string more;
    for (int k = 0; k < 12; k++) {
        block(counting(32, static_cast<u8>(k + 1)), 0, 2, 2, 8, 2);
        more += import();
    }
    EXPECT_EQ(countOf(err + more, "texdump: could not write"), 8u);
    EXPECT_EQ(g_uploads.size(), 13u);
}

TEST_F(TexDiag, DumpFolderLinkIsNotFollowed) {
    setenv("QF_TEXDUMP", "1", 1);
    setenv("QF_TEXDUMPROW", "1", 1);
    std::filesystem::create_directory("elsewhere");
    std::filesystem::create_directory_symlink("elsewhere", "texdump");
    block(counting(32), 0, 2, 2, 8, 2);
    const std::string err = import();
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_NE(err.find("texdump: could not write texdump/row_"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
}

TEST_F(TexDiag, TickCountsDynamicBytesAndImportTime) {
    u32 b, t, tl, tm, db, us;
    gfx_tick_counts(&b, &t, &tl, &tm, &db, &us);
    u32 shN, shUs, upN, upUs, bigN, bigUs, bigW, bigH;
    gfx_tick_counts2(&shN, &shUs, &upN, &upUs, &bigN, &bigUs, &bigW, &bigH);
    // Two imports of a 16-byte texture in per-frame vertex memory (a miss and a hit), one of
    // 32 bytes elsewhere: 32 bytes hashed.
    const u32 a = arena.alloc(0x1000);
    u8* saved[3] = {g_GfxBuffers[0], g_GfxBuffers[1], g_GfxBuffers[2]};
    g_GfxBuffers[0] = static_cast<u8*>(arena.host(a));
    g_GfxBuffers[1] = g_GfxBuffers[0] + 0x800;
    g_GfxBuffers[2] = g_GfxBuffers[0] + 0x1000;
    std::memset(arena.host(a + 0x900), 0x10, 16);
    g_slowUploads = true;
    blockAt(a + 0x900, 16, 4, 1, 1, 8, 2);
    import_texture(0, 0);
    g_slowUploads = false;
    // The slow import read alone: on a busy machine any other import may also pass the 2 ms
    // mark and be the slowest of a longer window.
    gfx_tick_counts2(&shN, &shUs, &upN, &upUs, &bigN, &bigUs, &bigW, &bigH);
    EXPECT_EQ(bigN, 1u);
    EXPECT_GE(bigUs, 3000u);
    EXPECT_EQ(bigW, 8u);
    EXPECT_EQ(bigH, 2u);
    blockAt(a + 0x900, 16, 4, 1, 1, 8, 2);
    import_texture(0, 0);
    block(counting(32), 0, 2, 2, 8, 2);
    import_texture(0, 0);
    for (int i = 0; i < 3; i++) {
        g_GfxBuffers[i] = saved[i];
    }
    gfx_tick_counts(&b, &t, &tl, &tm, &db, &us);
    EXPECT_EQ(tl, 3u);
    EXPECT_EQ(tm, 2u);
    EXPECT_EQ(db, 32u);
    EXPECT_GE(us, 3000u) << "the slow upload's 3 ms at least";
    gfx_tick_counts2(&shN, &shUs, &upN, &upUs, &bigN, &bigUs, &bigW, &bigH);
    // Read and zeroed.
    gfx_tick_counts(&b, &t, &tl, &tm, &db, &us);
    EXPECT_EQ(tl, 0u);
    EXPECT_EQ(db, 0u);
    EXPECT_EQ(us, 0u);
    gfx_tick_counts2(&shN, &shUs, &upN, &upUs, &bigN, &bigUs, &bigW, &bigH);
    EXPECT_EQ(bigN, 0u);
    EXPECT_EQ(bigUs, 0u);
}

TEST_F(TexDiag, TraceCountIsParsed) {
    setenv("QF_TEXFP_TRACE", "0", 1);
    EXPECT_EQ(gfx_texdiag() & TEXDIAG_FP, 0u) << "zero lookups traced is off";
}

} // namespace
