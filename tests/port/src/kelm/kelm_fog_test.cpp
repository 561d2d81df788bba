// The HD levels' fog: the table from the edition's executable (or the rows built in), its
// corrections, the per-stage fog with the stage-33 eye rule and fog blends, and its commands.
#include "kelm/kelm_fog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fixtures.h"
#include "game/player/player.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "kelm/kelm.h"
#include "kelm/kelm_rooms.h"
#include "kelm/kelm_testhooks.h"
#include "options/camview.h"
#include "players.h"

namespace fs = std::filesystem;

namespace {

// One 56-byte big-endian row: level at 0, end at 36, colour in the top three bytes at 40.
std::string row(u16 level, s32 end = 0, u32 rgb = 0) {
    // Fields that are not passed stay zero, so row(0) is also the ending row that the tests below
    // put after a table.
    std::string r(56, '\0');
    r[0] = static_cast<char>(level >> 8);
    r[1] = static_cast<char>(level);
    const u32 e = static_cast<u32>(end), c = rgb << 8 | 0x5A; // the low byte is not colour
    // Highest byte first: 3500 is 0x0DAC and goes in as 00 00 0D AC, and colour 0x102001 as 10 20
    // 01 5A.
    for (int i = 0; i < 4; i++) {
        r[36 + i] = static_cast<char>(e >> (24 - 8 * i));
        r[40 + i] = static_cast<char>(c >> (24 - 8 * i));
    }
    return r;
}

// A first row: level 0x16 (22) and the signature's next four bytes.
std::string first(s32 end, u32 rgb) {
    // With the level already in bytes 0 and 1, the row now starts 00 16 00 0F 0D AC; a plain
    // row(22) leaves bytes 2 to 5 at zero.
    std::string r = row(22, end, rgb);
    r[2] = 0x00;
    r[3] = 0x0F;
    r[4] = 0x0D;
    r[5] = static_cast<char>(0xAC);
    return r;
}

// The capacity is fixed at 128, so the array passed in must hold that many rows. The result is the
// row count without the ending row, or -1 when no table is found.
s32 scan(const std::string& exe, fogrow* rows) {
    return kelmFogScan(reinterpret_cast<const u8*>(exe.data()), exe.size(), rows, 128);
}

TEST(KelmFogScan, CandidatesAcceptedAndRejected) {
    const std::string good =
        first(3500, 0x000008) + row(34, 5000, 0x102001) + row(43, 10000, 0x201010) + row(0);
    // 127 rows in total: the first one plus levels 101 to 226. No level is 0 or reaches 1000, so
    // just the row count can decide the two cases that use it.
    std::string many = first(1, 1);
    for (int i = 1; i < 127; i++) {
        many += row(static_cast<u16>(100 + i), i, 0);
    }
    struct Case {
        const char* what;
        std::string exe;
        s32 rows;
        s32 end0; // first row's end
    };
    // The first row's end tells candidates apart: where level 1000 rejects one, the expected 2
    // comes from the second candidate, not the 1 of the first. A row is 56 bytes, so a 9-byte
    // prefix puts each row at an odd offset.
    const Case cases[] = {
        {"at offset 0", good, 3, 3500},
        {"after 10 bytes", std::string(10, 'x') + good, 3, 3500},
        {"at an odd offset: never looked at", std::string(9, 'x') + good, -1, 0},
        {"level 1000 rejects, the next candidate is taken",
         first(1, 0) + row(1000) + row(0) + first(2, 0) + row(0), 1, 2},
        {"level 999 is a row", first(1, 0) + row(999, 7, 0) + row(0), 2, 1},
        {"the ending row past the end", first(1, 0) + row(0).substr(0, 55), -1, 0},
        {"127 rows and the ending row", many + row(0), 127, 1},
        {"a 128th row that does not end", many + row(5) + row(0), -1, 0},
        {"shorter than a row", first(1, 0).substr(0, 55), -1, 0},
        {"empty", "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed for each case, so rows left by an earlier scan cannot satisfy the checks.
        fogrow rows[128] = {};
        const s32 n = scan(c.exe, rows);
        EXPECT_EQ(n, c.rows);
        if (n > 0) {
            EXPECT_EQ(rows[0].level, 22);
            EXPECT_EQ(rows[0].end, c.end0);
        }
    }
    // The scan gives the rows as stored: level 34 keeps colour 0x102001 here, while the corrected
    // table further down has 0x102010 for it.
    fogrow rows[128] = {};
    ASSERT_EQ(scan(good, rows), 3);
    EXPECT_EQ(rows[0].rgb, 0x000008u);
    EXPECT_EQ(rows[1].level, 34);
    EXPECT_EQ(rows[1].end, 5000);
    EXPECT_EQ(rows[1].rgb, 0x102001u);
}

// The code under test reads state outside the fixture: environment variables, the current stage,
// the noted camera, the registered rooms and the game's own fog. SetUp puts these at known values,
// and the tests then change just what they are about.
class KelmFog : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        kelmFogResetForTest();
        portKelmRoomsResetForTest();
        portCamViewResetForTest();
        kelmTestReset();
        // A value inherited from the shell would change the table's source or switch the fog off.
        unsetenv("QF_KELMDUMP");
        unsetenv("QF_KLFOG");
        unsetenv("QF_KLFOGFRAC");
        // Object fog multiplies its depth by this scale, so its expected fractions need a known
        // value.
        mCurrentLevelVisibilityScale = 1.0f;
        fogLoadLevelEnvironment(9, 0); // fogless: no blend
    }
    void TearDown() override {
        kelmFogResetForTest();
        portKelmRoomsResetForTest();
        portCamViewResetForTest();
        unsetenv("QF_KELMDUMP");
        unsetenv("QF_KLFOG");
        kelmTestReset();
    }
    // HD rooms active on the stage.
    static void hdStage(s32 s) {
        // Both steps are needed: rooms count for the stage they are registered on, so the current
        // stage and the registration must name the same one.
        g_CurrentStageToLoad = s;
        portKelmRoomsSetRuntime(s, 5, 1000.0f);
    }
    // Captures stderr to keep the fog's log line out of the test output. Tests that check that
    // line call portKelmFogGet themselves.
    static s32 get(f32* start, f32* end, u8 rgb[3]) {
        s32 r = 0;
        tst::stderrOf([&] { r = portKelmFogGet(start, end, rgb); });
        return r;
    }
};

TEST_F(KelmFog, BuiltInRowsWithTheirCorrections) {
    s32 n = 0;
    std::string log = tst::stderrOf([&] { kelmFogTable(&n); });
    EXPECT_EQ(n, 19);
    EXPECT_NE(log.find("kelmfog: the HD levels' fog: 19 rows from the retail rows built in (D1006)"),
              std::string::npos)
        << log;
    struct Case {
        s32 stage;
        f32 end;
        u8 r, g, b;
    };
    // Two of these are corrected values: stage 34's blue is 0x10 where the executable's row has
    // 0x01, and stage 43 ends at 6500 instead of 10000.
    const Case cases[] = {
        {22, 3500, 0x00, 0x00, 0x08},  {34, 5000, 0x10, 0x20, 0x10},  {43, 6500, 0x20, 0x10, 0x10},
        {36, 45000, 0xA4, 0x96, 0x82}, {41, 30000, 0x60, 0x80, 0xA0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        hdStage(c.stage);
        f32 start = 0, end = 0;
        u8 rgb[3] = {};
        ASSERT_EQ(get(&start, &end, rgb), 1);
        EXPECT_FLOAT_EQ(start, -100.0f);
        EXPECT_FLOAT_EQ(end, c.end);
        EXPECT_EQ(rgb[0], c.r);
        EXPECT_EQ(rgb[1], c.g);
        EXPECT_EQ(rgb[2], c.b);
    }
}

// The variable names the dump's "files" directory, and default.xex is found one level above it.
TEST_F(KelmFog, TableFromTheExecutableBesideTheDump) {
    const fs::path top = fs::path(testing::TempDir()) / "kelmfog-dump";
    fs::create_directories(top / "files");
    {
        // Four bytes in front keep the first row at an even offset, and the bytes after the ending
        // row must not become a fourth row.
        const std::string exe = std::string(4, 'x') + first(3600, 0x010203) + row(43, 10000, 0x040506) +
                                row(34, 5000, 0x102001) + row(0) + std::string(8, 'y');
        FILE* f = std::fopen((top / "default.xex").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(exe.data(), 1, exe.size(), f);
        // Closing flushes the bytes to disk before kelmFogTable reads them.
        std::fclose(f);
    }
    setenv("QF_KELMDUMP", (top / "files").c_str(), 1);
    s32 n = 0;
    const fogrow* rows = nullptr;
    const std::string log = tst::stderrOf([&] { rows = kelmFogTable(&n); });
    EXPECT_NE(log.find("kelmfog: the HD levels' fog: 3 rows from the release's default.xex (D1006)"),
              std::string::npos)
        << log;
    ASSERT_EQ(n, 3);
    EXPECT_EQ(rows[0].end, 3600);
    EXPECT_EQ(rows[0].rgb, 0x010203u);
    // Level 43 was written with end 10000. The correction replaces the end but leaves its colour
    // 0x040506 alone.
    EXPECT_EQ(rows[1].end, 6500) << "corrected";
    EXPECT_EQ(rows[1].rgb, 0x040506u);
    EXPECT_EQ(rows[2].rgb, 0x102010u) << "corrected";
    fs::remove_all(top);
}

// The directory has its own name, so an executable written by the test above cannot be found here.
TEST_F(KelmFog, ADumpWithoutTheExecutableUsesTheBuiltInRows) {
    const fs::path top = fs::path(testing::TempDir()) / "kelmfog-noexe";
    fs::create_directories(top / "files");
    setenv("QF_KELMDUMP", (top / "files").c_str(), 1);
    s32 n = 0;
    tst::stderrOf([&] { kelmFogTable(&n); });
    EXPECT_EQ(n, 19);
    fs::remove_all(top);
}

// Stage 33: end = 15000 + 65000 x clamp((9161 - eye height) / 6379, 0, 1).
TEST_F(KelmFog, Stage33FogFollowsTheEyeHeight) {
    hdStage(33);
    f32 start = 0, end = 0;
    u8 rgb[3] = {};
    ASSERT_EQ(get(&start, &end, rgb), 1);
    // At 1e9 the fraction is far below 0 and clamps to 0, which leaves 15000.
    EXPECT_FLOAT_EQ(end, 15000.0f) << "no camera noted yet: eye height 1e9";
    // Height 5971.5 gives 3189.5 / 6379 = 0.5, so 15000 + 32500 = 47500. Heights 9161 and 2782 are
    // where the clamp begins to hold, and 20000 and -500 lie beyond them.
    const struct {
        f32 eyeY, end;
    } cases[] = {{20000, 15000}, {9161, 15000}, {5971.5f, 47500}, {2782, 80000}, {-500, 80000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eyeY);
        const f32 eye[3] = {0, c.eyeY, 0}, look[3] = {0, 0, 1};
        portCamViewNote(eye, look);
        ASSERT_EQ(get(&start, &end, rgb), 1);
        EXPECT_NEAR(end, c.end, 0.01f);
        // Red stays the same at all the heights: the eye moves the end, not the colour.
        EXPECT_EQ(rgb[0], 0x85);
    }
    // The camera is still noted at -500, so the rule would give 80000 if it applied here; stage 35
    // keeps its row's 55000.
    g_CurrentStageToLoad = 35; // the rule is stage 33's only
    portKelmRoomsSetRuntime(35, 5, 1000.0f);
    ASSERT_EQ(get(&start, &end, rgb), 1);
    EXPECT_FLOAT_EQ(end, 55000.0f);
}

// The fog needs HD rooms on the stage, a row for the stage and QF_KLFOG not at 0. The steps take
// away one of these at a time.
TEST_F(KelmFog, WhenTheHdFogApplies) {
    f32 start = 0, end = 0;
    u8 rgb[3] = {};
    // Set directly instead of through hdStage, so stage 22 has a row but no registered rooms.
    g_CurrentStageToLoad = 22;
    EXPECT_EQ(get(&start, &end, rgb), 0) << "no HD rooms";
    hdStage(9);
    EXPECT_EQ(get(&start, &end, rgb), 0) << "no row for stage 9";
    hdStage(22);
    setenv("QF_KLFOG", "0", 1);
    EXPECT_EQ(get(&start, &end, rgb), 0);
    Gfx_le buf[4] = {};
    // Getting the same pointer back means that no command was written.
    EXPECT_EQ(portKelmFogApply(buf), buf);
    f32 frac = 0, col[3];
    // -1 means that the HD fog does not apply, apart from the codes 0, 1 and 2 that classify a
    // depth.
    EXPECT_EQ(portKelmFogObj(100.0f, &frac, col), -1);
    // Takes effect with no reset in between, so the switch must be read again on later calls, not
    // remembered from the first.
    setenv("QF_KLFOG", "1", 1);
    EXPECT_EQ(get(&start, &end, rgb), 1);
}

TEST_F(KelmFog, OnceLoggedPerStage) {
    hdStage(22);
    f32 start, end;
    u8 rgb[3];
    const std::string a = tst::stderrOf([&] { portKelmFogGet(&start, &end, rgb); });
    EXPECT_NE(a.find("kelmfog: stage 22 fog start -100 end 3500 rgb 000008; zrange "), std::string::npos)
        << a;
    EXPECT_NE(a.find("(D1006)"), std::string::npos);
    // The second call on the same stage must still work but print no stage line. The reset in
    // SetUp is what lets the first call print even if an earlier test logged stage 22.
    const std::string b = tst::stderrOf([&] { portKelmFogGet(&start, &end, rgb); });
    EXPECT_EQ(b.find("kelmfog: stage"), std::string::npos) << b;
}

// The command word is wider than 32 bits and carries the float's bit pattern in its low half;
// memcpy reads it as a float without breaking the aliasing rules.
f32 floatOf(const Gfx_le& g) {
    const u32 bits = static_cast<u32>(g.w1);
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Stage 22: start -100, end 3500: multiplier 255 / 3600, offset 100 x 255 / 3600; the
// fraction x mul + off is 0 at the start and 255 at the end.
TEST_F(KelmFog, LinearFogCommands) {
    hdStage(22);
    struct Case {
        f32 depth;
        double mul;
    };
    // A depth factor d divides the multiplier and leaves the offset alone. With d = 0.5 full fog
    // comes at 1750: 1750 x 255 / 1800 + 7.083 = 255.
    for (const Case& c :
         {Case{1.0f, 255.0 / 3600.0}, Case{0.5f, 255.0 / 1800.0}, Case{4.0f, 255.0 / 14400.0}}) {
        SCOPED_TRACE(c.depth);
        Gfx_le buf[4] = {};
        Gfx_le* end = nullptr;
        tst::stderrOf(
            [&] { end = c.depth == 1.0f ? portKelmFogApply(buf) : portKelmFogApplyAt(buf, c.depth); });
        ASSERT_EQ(end, buf + 3);
        EXPECT_EQ(buf[0].w0, 0xF8000000u);
        // The row's colour 0x000008 moves up one byte and alpha 0xFF fills the low one.
        EXPECT_EQ(buf[0].w1, 0x000008FFu);
        EXPECT_EQ(buf[1].w0, 0x4B000002u);
        EXPECT_EQ(buf[2].w0, 0x4B000003u);
        EXPECT_FLOAT_EQ(floatOf(buf[1]), static_cast<f32>(c.mul));
        EXPECT_FLOAT_EQ(floatOf(buf[2]), static_cast<f32>(25500.0 / 3600.0));
        EXPECT_NEAR(floatOf(buf[1]) * (3500.0 * c.depth) + floatOf(buf[2]), 255.0, 1e-3);
    }
    // The multiplier is 255 / (3600 x d), so a factor of 0 has no usable value and nothing is
    // written.
    Gfx_le buf[4] = {};
    EXPECT_EQ(portKelmFogApplyAt(buf, 0.0f), buf);
}

// Object fog at stage 22 (start -100, end 3600 away), visibility scale 1 then 2.
TEST_F(KelmFog, ObjectFog) {
    hdStage(22);
    struct Case {
        f32 vis, z, frac;
        s32 code;
    };
    // The fraction is (z x scale + 100) / 3600 and is not clamped. Code 1 covers 0 to 1 with both
    // ends included, 2 is nearer than the start and 0 is past the end. At scale 2, z 850 counts as
    // 1700 and gives 0.5.
    const Case cases[] = {
        {1, -100, 0, 1},
        {1, 1700, 0.5f, 1},
        {1, 3500, 1, 1},
        {1, -200, -100.0f / 3600, 2},
        {1, 4000, 4100.0f / 3600, 0},
        {2, 850, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vis << " " << c.z);
        mCurrentLevelVisibilityScale = c.vis;
        // Values that no case expects, so the checks prove that the fraction and colour are
        // written for codes 0 and 2 as well.
        f32 frac = -9, rgb[3] = {-1, -1, -1};
        s32 code = 0;
        tst::stderrOf([&] { code = portKelmFogObj(c.z, &frac, rgb); });
        EXPECT_EQ(code, c.code);
        EXPECT_NEAR(frac, c.frac, 1e-6);
        EXPECT_FLOAT_EQ(rgb[0], 0.0f);
        EXPECT_FLOAT_EQ(rgb[2], 8.0f / 255.0f);
    }
}

// A blend toward the next environment: end ((ratio - 1) x t + 1) x (end - start) + start, the
// colour bytes a fraction t of the way to the target's.
TEST_F(KelmFog, FogBlendsMoveEndAndColour) {
    EnvironmentRecord* next = nullptr;
    for (EnvironmentRecord& r : fog_tables) {
        next = r.Id == 943 ? &r : next;
    }
    ASSERT_NE(next, nullptr);
    // fog_tables is shared by the whole program, so the sky is put back at the end for later
    // tests.
    const auto saved = next->Sky;
    next->Sky.Red = 10; // row 43's colour 0x201010 moves a quarter of the way to (10, 100, 201)
    next->Sky.Green = 100;
    next->Sky.Blue = 201;
    fogLoadLevelEnvironment(43, 0); // far 2000, the next row's 8000: ratio 4
    fogSwitchToSolosky2(0.25f);
    f32 t = 0, ratio = 0;
    u8 target[3] = {};
    // Checks the game's own blend first, so a wrong ratio shows up here and not as a wrong HD end
    // below.
    ASSERT_EQ(portFogTransition(&t, &ratio, target), 1);
    ASSERT_FLOAT_EQ(ratio, 4.0f);
    hdStage(43);
    f32 start = 0, end = 0;
    u8 rgb[3] = {};
    ASSERT_EQ(get(&start, &end, rgb), 1);
    // (3 x 0.25 + 1) x 6600 - 100 = 11450.
    EXPECT_FLOAT_EQ(end, 11450.0f);
    // 32 - 22 / 4 = 26.5, 16 + 84 / 4 = 37, 16 + 185 / 4 = 62.25, each truncated.
    EXPECT_EQ(rgb[0], 26);
    EXPECT_EQ(rgb[1], 37);
    EXPECT_EQ(rgb[2], 62);
    next->Sky = saved;
}

} // namespace
