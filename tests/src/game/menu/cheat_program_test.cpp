// Both programs from the file select through the cheat options page, on the data folder
// tamro-mkcart makes with "Game.SkipIntro = 1" and a save whose folder 0 has completed mission
// part 0 and earned the paintball cheat: A on folder 0, the stick down to the cheat line, A,
// A on the one earned cheat (it shows ON in red), B back, the stick up to one player, then
// part 0 with the pistol: shots at a wall leave paint, and without the cheat plain holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "save_fixtures.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr auto& kPrograms = tst::kSynthPrograms;
constexpr size_t kRuns = std::size(tst::kSynthPrograms);

// Folder 0, mode select, ten frames of stick down (the cheat line), cheat page; then A on the
// entry (or not), B back, ten frames up, part 0 at the first difficulty, the briefing's START;
// in the stage a turn to the left-hand wall and four shots at it.
constexpr const char* kToCheatPage = "60:A;100:SDOWN;110:SNONE;130:A";
constexpr const char* kToggled = "60:A;100:SDOWN;110:SNONE;130:A;160:A";
constexpr const char* kIntoStage = "60:A;100:SDOWN;110:SNONE;130:A;160:A;190:B;200:SUP;210:SNONE;230:A;270:A;"
                                   "310:A;350:START;420:SLEFT;445:SNONE;470:Z;490:Z;510:Z;530:Z";
constexpr const char* kIntoStageNoCheat = "60:A;100:SDOWN;110:SNONE;130:A;190:B;200:SUP;210:SNONE;230:A;"
                                          "270:A;310:A;350:START;420:SLEFT;445:SNONE;470:Z;490:Z;510:Z;530:Z";

void put32le(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) {
        s[at + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
    }
}

void seal(std::string& s, size_t at, size_t size) {
    uint32_t c1 = 0, c2 = 0;
    tst::saveChecksums(reinterpret_cast<const uint8_t*>(s.data()) + at + 8, size - 8, &c1, &c2);
    put32le(s, at, c1);
    put32le(s, at + 4, c2);
}

// The header and slot 0 for folder 0: part 0 done at the first difficulty in 100 seconds (ten
// bits from byte 18, most significant first) and cheat bit 0, the paintball option, earned.
std::string paintballSave() {
    std::string s(tst::kSaveFileBytes, '\0');
    s[8] = 0x42;
    seal(s, 0, 32);
    const size_t at = 32;
    s[at + 8] = 0;                        // folder 0, in use
    s[at + 10] = static_cast<char>(0xFF); // music volume
    s[at + 11] = static_cast<char>(0xFF); // effects volume
    s[at + 14] = 0x01;
    s[at + 18] = 0x19; // 100 = 00 0110 0100
    s[at + 19] = 0x00;
    seal(s, at, 96);
    for (int slot = 1; slot < 5; slot++) {
        s[32 + 96 * slot + 8] = static_cast<char>(0x80); // free
        seal(s, 32 + 96 * static_cast<size_t>(slot), 96);
    }
    return s;
}

bool readyData(const std::string& data, const tst::SynthProgram& p) {
    std::filesystem::create_directories(data);
    std::string err;
    // Without the images: the decals draw untextured, the paint in its colours and a plain hole
    // light grey.
    return tst::mkcartMain({"--synth", "--no-images", "--region", p.country == 'P' ? "pal" : "jpn",
                            "--sidecars", data, data + "/tamro." + p.region + ".z64"},
                           err) == 0 &&
           tst::writeFile(data + "/tamro.ini", "[Game]\nSkipIntro = 1\n[Input]\nNaturalPitch = 0\n") &&
           tst::writeFile(data + "/tamro.eep", paintballSave());
}

std::vector<tst::ProcessResult> run(tst::TempDir (&dirs)[kRuns], int shot, const char* script) {
    const std::map<std::string, std::string> env = {{"QF_DETERM", "1"},
                                                    {"QF_WINRECT", "0,0,320,240"},
                                                    {"QF_STARTWEAPON", "4"},
                                                    {"QF_INPUTSCRIPT", script},
                                                    {"QF_SHOTFRAME", std::to_string(shot)},
                                                    {"QF_QUITFRAME", std::to_string(shot + 2)}};
    return tst::runSynthPrograms(dirs, {}, env, 240, readyData);
}

// The screenshot's RGB bytes (empty when it is missing), kept as `keepAs` with TAMRO_KEEP_SHOTS.
std::string pixels(const tst::TempDir& dir, const std::string& keepAs) {
    return tst::runShotRgb(dir.path(), keepAs);
}

// Pixels of the page's "on" red in a box of the 320 × 240 picture.
int red(const std::string& rgb, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
            const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                      b = static_cast<unsigned char>(rgb[at + 2]);
            n += r > 90 && g < 50 && b < 50;
        }
    }
    return n;
}

// Around the view's centre: bright colours that are not the wall's red (paint), and light grey
// (the plain bullet hole).
struct Marks {
    int paint = 0, grey = 0;
};
Marks marksNearCentre(const std::string& rgb) {
    Marks m;
    for (int y = kH / 2 - 30; y < kH / 2 + 20; y++) {
        for (int x = kW / 2 - 30; x < kW / 2 + 30; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
            const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                      b = static_cast<unsigned char>(rgb[at + 2]);
            const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
            m.paint += hi - lo > 100 && (g > 120 || b > 120);
            m.grey += lo >= 180 && hi - lo < 40;
        }
    }
    return m;
}

TEST(CheatProgram, TheCheatPageSwitchesTheEarnedCheatOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    tst::TempDir offDirs[kRuns], onDirs[kRuns];
    const auto off = run(offDirs, 150, kToCheatPage);
    const auto on = run(onDirs, 190, kToggled);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(off[i].exitCode, 0) << off[i].err;
        ASSERT_EQ(on[i].exitCode, 0) << on[i].err;
        const std::string a =
            pixels(offDirs[i], (std::string(kPrograms[i].region) + "_cheat_off.png").c_str());
        const std::string b = pixels(onDirs[i], (std::string(kPrograms[i].region) + "_cheat_on.png").c_str());
        ASSERT_FALSE(a.empty()) << off[i].err;
        ASSERT_FALSE(b.empty()) << on[i].err;
        // The entry's state at x 179, y 53 of the 440 × 330 page: (130, 38) in the picture.
        EXPECT_EQ(red(a, 120, 30, 170, 55), 0) << "OFF is black";
        EXPECT_GT(red(b, 120, 30, 170, 55), 10) << "ON is red";
    }
}

TEST(CheatProgram, PaintballShotsInPartZeroLeaveColouredDecals) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    tst::TempDir paintDirs[kRuns], plainDirs[kRuns];
    const auto paint = run(paintDirs, 560, kIntoStage);
    const auto plain = run(plainDirs, 560, kIntoStageNoCheat);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(paint[i].exitCode, 0) << paint[i].err;
        ASSERT_EQ(plain[i].exitCode, 0) << plain[i].err;
        EXPECT_NE(paint[i].err.find("boss: stage 33 loaded (1 player(s)"), std::string::npos) << paint[i].err;
        const std::string a =
            pixels(paintDirs[i], (std::string(kPrograms[i].region) + "_paintball.png").c_str());
        const std::string b = pixels(plainDirs[i], (std::string(kPrograms[i].region) + "_plain.png").c_str());
        ASSERT_FALSE(a.empty()) << paint[i].err;
        ASSERT_FALSE(b.empty()) << plain[i].err;
        const Marks withPaint = marksNearCentre(a), without = marksNearCentre(b);
        EXPECT_GE(withPaint.paint, 20) << "the paint decals";
        EXPECT_EQ(without.paint, 0) << "no paint without the cheat";
        EXPECT_GE(without.grey, 4) << "the plain decal";
    }
}

} // namespace
