// The texture-pack conversion of a kit dump with the synthetic table: counters and the final
// line, PNGs read back by ImageMagick and checked by pngfix, orientation, the stamp, cache
// hits, a rebuild on a size change, the clean-up, and a write error that is retried.
#include "kelm/kelmimport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets_synth/synth_kelm.h"
#include "base/config.h"
#include "fixtures.h"
#include "kelm/kelm.h"
#include "kelm/kelm_testhooks.h"
#include "kelm_dump.h"
#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// The image as ImageMagick reads it, RGBA8; empty when it cannot.
std::vector<uint8_t> readBack(const std::string& png) {
    const tst::ProcessResult r = tst::runProcess({"/usr/local/bin/convert", png, "-depth", "8", "rgba:-"});
    if (r.exitCode != 0) {
        return {};
    }
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

int pngColourType(const std::string& png) {
    const std::string b = tst::readFile(png);
    return b.size() > 25 ? uint8_t(b[25]) : -1;
}

// The expected output of a row: the kit's image of the record, turned as orient says (worked
// by hand: flip = rows reversed, exchange = transposed).
std::vector<uint8_t> oriented(const KelmMapRow& row, int* ow, int* oh) {
    int w = 0;
    int h = 0;
    const std::vector<uint8_t> src = tst::KelmDumpBuilder::image(row.path, row.ord, &w, &h);
    const bool exch = row.orient & 4;
    *ow = exch ? h : w;
    *oh = exch ? w : h;
    std::vector<uint8_t> out(src.size());
    for (int y = 0; y < *oh; y++) {
        for (int x = 0; x < *ow; x++) {
            int sy = (row.orient & 1) ? *oh - 1 - y : y;
            int sx = (row.orient & 2) ? *ow - 1 - x : x;
            if (exch) {
                std::swap(sx, sy);
            }
            std::memcpy(&out[(size_t(y) * *ow + x) * 4], &src[(size_t(sy) * w + sx) * 4], 4);
        }
    }
    return out;
}

uint64_t fingerprint(const std::string& files) {
    uint64_t v = 0x14650FB0739D0383ull;
    for (int i = 0; i < KELM_MAP_PATHS; i++) {
        struct stat st;
        const std::string p = files + "/new/" + kelmMapPaths[i] + "/default.bin";
        const int64_t size = stat(p.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
        for (int b = 0; b < 8; b++) {
            v ^= (uint64_t(size) >> (8 * b)) & 0xFF;
            v *= 0x100000001B3ull;
        }
    }
    return v;
}

class KelmImport : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        ASSERT_TRUE(tst::KelmDumpBuilder().write("Vosk"));
    }
    void TearDown() override { fs::current_path(old_); }

    std::string convert(KlStats* st) {
        return tst::stderrOf([&] {
            kelmImportConvert("Vosk/files", synth::kKelmRows, synth::kKelmRowCount, kelmMapPaths,
                              KELM_MAP_PATHS, st);
        });
    }

    tst::TempDir dir_;
    fs::path old_;
};

TEST_F(KelmImport, ConvertsTheKitDump) {
    fs::create_directories("mods/kelm/textures");
    ASSERT_TRUE(tst::writeFile("mods/kelm/textures/readme.png", "keep"));
    ASSERT_TRUE(tst::writeFile("mods/kelm/textures/0809.png", "stale"));
    ASSERT_TRUE(tst::writeFile("mods/kelm/textures/1.png", "short name, kept"));
    KlStats st{};
    const std::string log = convert(&st);
    EXPECT_NE(
        log.find(
            "kelm: dump at 'Vosk/files': 7 mapped rows, converted 3 (1 with alpha), skipped 4 (no file 1, "
            "bad caff 0, no ordinal 1, hash mismatch 1, no texel data 0, format/decode 0, size 0, write 0, "
            "not larger 1) in "),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(" ms -> mods/kelm/textures"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists("mods/kelm/textures/readme.png"));
    EXPECT_TRUE(fs::exists("mods/kelm/textures/1.png"));
    EXPECT_FALSE(fs::exists("mods/kelm/textures/0809.png"));
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "kelm-import 1 map=4a0b7684 dump=%016llx\n",
                  (unsigned long long)fingerprint("Vosk/files"));
    EXPECT_EQ(tst::readFile("mods/kelm/textures/.kelm-stamp"), stamp);

    struct Case {
        int row;
        int colourType;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 6}, Case{4, 2}}) {
        const KelmMapRow& row = synth::kKelmRows[c.row];
        char name[64];
        std::snprintf(name, sizeof name, "mods/kelm/textures/%04d.png", row.texnum);
        ASSERT_TRUE(fs::exists(name)) << name;
        EXPECT_EQ(pngColourType(name), c.colourType) << name;
        EXPECT_EQ(tst::runProcess({"/usr/bin/pngfix", name}).exitCode, 0) << name;
        int ow = 0;
        int oh = 0;
        const std::vector<uint8_t> want = oriented(row, &ow, &oh);
        const std::vector<uint8_t> got = readBack(name);
        ASSERT_EQ(got.size(), want.size()) << name;
        EXPECT_TRUE(got == want) << name;
    }
    for (int texnum : {102, 103, 105, 106}) {
        char name[64];
        std::snprintf(name, sizeof name, "mods/kelm/textures/%04d.png", texnum);
        EXPECT_FALSE(fs::exists(name)) << name;
    }
}

TEST_F(KelmImport, CacheHitThenRebuildOnASizeChange) {
    KlStats st{};
    convert(&st);
    ASSERT_EQ(st.converted, 3);
    const auto before = fs::last_write_time("mods/kelm/textures/0100.png");
    ASSERT_TRUE(tst::writeFile("mods/kelm/textures/0999.png", "someone else's"));
    std::string log = convert(&st);
    EXPECT_NE(log.find("kelm: dump at 'Vosk/files', cache hit (7 mapped rows, 36 CAFF files missing)"),
              std::string::npos)
        << log;
    EXPECT_EQ(st.converted, 0);
    EXPECT_EQ(fs::last_write_time("mods/kelm/textures/0100.png"), before);
    EXPECT_TRUE(fs::exists("mods/kelm/textures/0999.png")) << "nothing touched on a hit";

    // The same container one byte longer: another fingerprint, the pack rebuilt whole.
    std::string c = tst::readFile("Vosk/files/new/background/bunker/default.bin");
    ASSERT_TRUE(tst::writeFile("Vosk/files/new/background/bunker/default.bin", c + "!"));
    log = convert(&st);
    EXPECT_EQ(log.find("cache hit"), std::string::npos) << log;
    EXPECT_EQ(st.converted, 3);
    EXPECT_FALSE(fs::exists("mods/kelm/textures/0999.png"));
}

TEST_F(KelmImport, DamagedContainersAndWriteErrors) {
    // A container that does not open as CAFF: its rows count as bad containers.
    ASSERT_TRUE(tst::writeFile("Vosk/files/new/background/bunker/default.bin", std::string(200, 'x')));
    // 0100.png cannot be written: its temporary name is taken by a folder.
    fs::create_directories("mods/kelm/textures/0100.png.tmp");
    KlStats st{};
    const std::string log = convert(&st);
    EXPECT_EQ(st.badcaff, 2);
    EXPECT_EQ(st.werr, 1);
    EXPECT_EQ(st.converted, 1);
    EXPECT_FALSE(fs::exists("mods/kelm/textures/0100.png"));
    EXPECT_FALSE(fs::exists("mods/kelm/textures/.kelm-stamp")) << "a failed write is retried next start";
    fs::remove("mods/kelm/textures/0100.png.tmp");
    convert(&st);
    EXPECT_EQ(st.converted, 2);
    EXPECT_TRUE(fs::exists("mods/kelm/textures/.kelm-stamp"));
}

TEST_F(KelmImport, HashRuleAndNotLarger) {
    // One container, rows that differ only in hash and the game texture's size.
    const KelmMapRow rows[] = {
        {200, 0, 0, 0, 0x00000A01, 64, 31}, // 64 x 32 HD over 64 x 31: larger
        {201, 0, 0, 0, 0x00000A01, 64, 32}, // the same size: not larger
        {202, 0, 0, 0, 0x00000A02, 1, 1},   // "_0x" number differs
        {203, 0, 2, 0, 0x00000A03, 7, 9},   // 8 x 8 over 63 texels
    };
    KlStats st{};
    tst::stderrOf([&] { kelmImportConvert("Vosk/files", rows, 4, kelmMapPaths, KELM_MAP_PATHS, &st); });
    EXPECT_EQ(st.converted, 2);
    EXPECT_EQ(st.notlarger, 1);
    EXPECT_EQ(st.badhash, 1);
    EXPECT_TRUE(fs::exists("mods/kelm/textures/0200.png"));
    EXPECT_TRUE(fs::exists("mods/kelm/textures/0203.png"));
}

// kelmInit with the pack selected converts through the program's own table.
TEST_F(KelmImport, StartUpConvertsWithTheProgramTable) {
    fs::create_directories("added-content");
    fs::rename("Vosk", "added-content/Vosk");
    kelmTestReset();
    kelmTestSetKeys(0, 0, 1, "");
    setenv("QF_KELMDUMP", "", 1);
    // "Video.TexturePack" is read through the option walker; set it the same way.
    configForEachOption(
        [](const char* key, int type, void* v, double, double, double, const char*, const char**, void*) {
            if (type == 3 && std::strcmp(key, "Video.TexturePack") == 0) {
                std::snprintf(static_cast<char*>(v), 5, "kelm");
            }
        },
        nullptr);
    const std::string log = tst::stderrOf([] { kelmInit(); });
    if (log.find("experimental importer off") != std::string::npos) {
        GTEST_SKIP() << "the video settings are not linked into this test";
    }
    EXPECT_NE(
        log.find("kelm: dump at 'added-content/Vosk/files': " + std::to_string(kelmMapRows) + " mapped rows"),
        std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists("mods/kelm/textures/.kelm-stamp"));
}

} // namespace
