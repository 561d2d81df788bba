// Both programs from the file select into a two-player match, on the data folder tamro-mkcart
// makes with "Game.SkipIntro = 1", two controllers and two input scripts: A on folder 0, the
// pointer down to the multiplayer line and A, then START on the set-up page. The random stage
// (one of the six every folder may play, all on the synthetic rooms) loads for two players and
// the screenshot shows two views, player 2 turning in the lower one. A frame dumped before the
// START shows the set-up page's title, its nine row labels and the values of the rows that have
// one, in the synthetic title bank's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr auto& kPrograms = tst::kSynthPrograms;
constexpr size_t kRuns = std::size(tst::kSynthPrograms);
constexpr int kShot = 640;
constexpr int kSetupFrame = 225; // the set-up page, before the START

// The stick is held down for 40 frames: the pointer stops at the screen's edge, on the
// multiplayer line.
constexpr const char* kScript = "100:A;140:SDOWN;180:SNONE;190:A;240:START";
// The stage ids of multiplayer rows 1-6.
constexpr int kStages[] = {38, 31, 50, 48, 45, 46};

bool readyData(const std::string& data, const tst::SynthProgram& p) {
    std::filesystem::create_directories(data);
    std::string err;
    // Solid glyphs: the checks count a text's pixels as its glyphs' boxes.
    return tst::mkcartMain({"--synth", "--solid-font", "--region", p.country == 'P' ? "pal" : "jpn",
                            "--sidecars", data, data + "/tamro." + p.region + ".z64"},
                           err) == 0 &&
           tst::writeFile(data + "/tamro.ini", "[Game]\nSkipIntro = 1\n");
}

std::vector<tst::ProcessResult> run(tst::TempDir (&dirs)[kRuns]) {
    std::vector<std::function<tst::ProcessResult()>> jobs;
    for (size_t i = 0; i < kRuns; i++) {
        const tst::SynthProgram& p = kPrograms[i];
        const bool ready = readyData(dirs[i].file("data"), p);
        tst::ProcessOptions opt;
        opt.cwd = dirs[i].path();
        opt.setEnv = {{"QF_WINRECT", "0,0,320,240"},
                      {"QF_MPVIRT", "1"}, // a second controller
                      {"QF_INPUTSCRIPT", kScript},
                      {"QF_INPUTSCRIPT_P1", "340:SRIGHT"},
                      {"QF_SHOTFRAME", std::to_string(kShot)},
                      {"QF_PCDUMP", std::to_string(kSetupFrame) + "-" + std::to_string(kSetupFrame)},
                      {"QF_QUITFRAME", std::to_string(kShot + 2)}};
        const std::vector<std::string> argv = {p.exe};
        jobs.push_back([ready, argv, opt] {
            if (!ready) {
                tst::ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return tst::runStepped(argv, opt);
        });
    }
    return tst::runConcurrently(jobs);
}

// Pixels of the synthetic rooms' walls and floor (saturated red or green) in rows y0 to y1.
int roomPixels(const std::string& rgb, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = 0; x < kW; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
            const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                      b = static_cast<unsigned char>(rgb[at + 2]);
            n += (r > 150 && g < 80 && b < 80) || (g > 150 && r < 80 && b < 80);
        }
    }
    return n;
}

// Pixels of the set-up page's text in [x0, x1) x [y0, y1): the synthetic font's solid glyphs
// drawn in black (`dark`: on the page's paper), or the olive rim the Japanese build leaves
// around them (on the paper and on the dark).
int glyphPixels(const std::string& rgb, int x0, int x1, int y0, int y1, bool dark) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
            const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                      b = static_cast<unsigned char>(rgb[at + 2]);
            n += dark ? r + g + b < 120 : r > 90 && g > 80 && b < g - 50;
        }
    }
    return n;
}

TEST(MpProgram, FromTheModeSelectIntoATwoPlayerMatch) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two whole programs through the front end into a match.
    GTEST_SKIP() << "runs in the plain build";
#endif
    tst::TempDir dirs[kRuns];
    const auto results = run(dirs);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("input: ready (mask=0x3, 2 controller(s)"), std::string::npos) << r.err;
        int loaded = 0;
        for (int stage : kStages) {
            loaded += r.err.find("boss: stage " + std::to_string(stage) + " loaded (2 player(s)") !=
                      std::string::npos;
        }
        EXPECT_EQ(loaded, 1) << r.err;
        EXPECT_EQ(r.err.find("D988"), std::string::npos) << r.err;
        const std::string shot = tst::runShotRgb(dirs[i].path());
        ASSERT_FALSE(shot.empty()) << r.err;
        // One view a half: each shows the rooms.
        EXPECT_GT(roomPixels(shot, 0, kH / 2), 5000);
        EXPECT_GT(roomPixels(shot, kH / 2, kH), 5000);
        int differ = 0;
        for (int y = 0; y < kH / 2; y++) {
            differ += shot.compare(3 * static_cast<size_t>(y) * kW, 3 * kW, shot,
                                   3 * static_cast<size_t>(y + kH / 2) * kW, 3 * kW) != 0;
        }
        EXPECT_GT(differ, kH / 4) << "two players, two different views";

        // The set-up page (440 x 330 drawn in 320 x 240): its title, then row r's label from
        // x 41 and its value from x 116, from y 88 + 14.5 r; the paper lies under the values of
        // rows 1 to 8. The players, scenario, stage, length, weapons and sight rows show a
        // value; the character, handicap and control style rows have their own pages. The
        // Japanese build's rims show the words on the dark too.
        const std::string setup = tst::pcDumpRgb(dirs[i].path(), kSetupFrame);
        ASSERT_FALSE(setup.empty()) << r.err;
        const bool rims = kPrograms[i].country == 'J';
        if (rims) {
            EXPECT_GT(glyphPixels(setup, 38, 110, 66, 80, false), 40) << "the page's title";
        }
        for (int row = 0; row < 9; row++) {
            SCOPED_TRACE(row);
            const int y = 88 + row * 29 / 2;
            if (rims) {
                EXPECT_GT(glyphPixels(setup, 38, 110, y, y + 11, false), 20) << "the row's label";
            }
            // Row 8 lies below line 272 of the 330-line page: the PAL program shows it only
            // when it reads the mode's scale (taken over 572 lines) as the whole page.
            if ((row >= 1 && row <= 4) || row == 8) {
                EXPECT_GT(glyphPixels(setup, 116, 218, y, y + 11, true), 30) << "the row's value";
            } else if (row >= 5 && row <= 7) {
                EXPECT_EQ(glyphPixels(setup, 116, 218, y, y + 11, true), 0) << "no value";
            }
            if (rims && (row == 0 || row == 8)) {
                // Row 0's value lies on the dark: only the rims show it.
                EXPECT_GT(glyphPixels(setup, 112, 218, y, y + 11, false), 8) << "the row's value";
            }
        }
    }
}

} // namespace
