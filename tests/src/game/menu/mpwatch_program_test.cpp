// Both synthetic programs on stage 9 with two players: START opens the first player's overlay
// on the scores page in the running program. Its view darkens under the overlay and the page
// arrows show in green at the top; the second player's view is left as it was. Confirming the
// exit on the first player's exit page ends the match with both overlays open, and the title
// stage loads once both players have left theirs. The pause belongs to the player who paused:
// the other can neither move nor resume it, and may still end the match from its exit page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "synth_shots.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Shot {
    std::string rgb; // kW x kH x 3
    int channel(int x, int y, int k) const { return static_cast<unsigned char>(rgb[(y * kW + x) * 3 + k]); }
    // Bright green pixels (the overlay's text) in the box [x0, x1) x [y0, y1).
    int green(int x0, int x1, int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const int r = channel(x, y, 0), g = channel(x, y, 1), b = channel(x, y, 2);
                n += g > 120 && g > r + 60 && g > b + 60;
            }
        }
        return n;
    }
    double mean(int y0, int y1) const {
        double sum = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = 0; x < kW * 3; x++) {
                sum += static_cast<unsigned char>(rgb[static_cast<size_t>(y * kW * 3 + x)]);
            }
        }
        return sum / ((y1 - y0) * kW * 3);
    }
};

std::vector<Shot> run(const std::map<std::string, std::string>& extra,
                      std::vector<std::string>* logs = nullptr) {
    std::map<std::string, std::string> env = extra;
    env.insert({{"QF_WINRECT", "0,0,320,240"},
                {"QF_DETERM", "1"},
                {"QF_FORCE2P", "9"},
                {"QF_MPVIRT", "1"},
                {"QF_SHOTFRAME", "300"},
                {"QF_QUITFRAME", "305"}});
    // Solid glyphs: the page arrows are counted as their glyphs' boxes.
    const tst::SynthShotRuns runs = tst::synthShotRuns({"-level_09"}, env, "mpwatch", tst::solidFonts());
    std::vector<Shot> out;
    for (size_t i = 0; i < runs.shots.size(); i++) {
        out.push_back({runs.shots[i]});
        if (logs) {
            logs->push_back(runs.results[i].err);
        }
    }
    return out;
}

TEST(OverlayProgram, StartOpensTheFirstPlayersOverlay) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Four runs of 300 frames: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::vector<Shot> open = run({{"QF_INPUTSCRIPT", "200:START"}});
    const std::vector<Shot> closed = run({});
    ASSERT_EQ(open.size(), closed.size());
    for (size_t i = 0; i < open.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(open[i].rgb.size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(closed[i].rgb.size(), open[i].rgb.size());
        // The first player's view is the upper half; its arrows stand at y 22, "<" from x 120 and
        // ">" from x 192 (the overlay 80 pixels right in a two-player match).
        EXPECT_GT(open[i].green(115, 135, 15, 40), 10);
        EXPECT_GT(open[i].green(187, 207, 15, 40), 10);
        EXPECT_EQ(closed[i].green(110, 210, 15, 40), 0);
        EXPECT_LT(open[i].mean(40, kH / 2), closed[i].mean(40, kH / 2) - 10) << "darkened under the overlay";
        EXPECT_NEAR(open[i].mean(kH / 2, kH), closed[i].mean(kH / 2, kH), 3.0) << "the second player's view";
    }
}

TEST(OverlayProgram, ConfirmingTheExitEndsTheMatchAndBothLeaveForTheTitle) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    // The first player: the scores page, right to the pause and exit pages, A, right to
    // confirm, A; later A leaves the game-over pages. The second player's own A follows.
    const std::string exit = "200:START;220:RIGHT;240:RIGHT;260:A;280:RIGHT;300:A;400:A";
    std::vector<std::string> both, one;
    const std::vector<Shot> over = run({{"QF_INPUTSCRIPT", exit},
                                        {"QF_INPUTSCRIPT_P1", "440:A"},
                                        {"QF_SHOTFRAME", "380"},
                                        {"QF_QUITFRAME", "520"}},
                                       &both);
    const std::vector<Shot> closed = run({{"QF_SHOTFRAME", "380"}, {"QF_QUITFRAME", "385"}});
    run({{"QF_INPUTSCRIPT", exit}, {"QF_QUITFRAME", "520"}}, &one);
    ASSERT_EQ(over.size(), closed.size());
    ASSERT_EQ(both.size(), over.size());
    ASSERT_EQ(one.size(), over.size());
    for (size_t i = 0; i < over.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(over[i].rgb.size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(closed[i].rgb.size(), over[i].rgb.size());
        // Both views under their overlays, the second player's too; after the game the left
        // arrow stands from x 102 and there is no right one at x 210 (the title's words end
        // short of it).
        EXPECT_LT(over[i].mean(kH / 2 + 40, kH), closed[i].mean(kH / 2 + 40, kH) - 10) << both[i];
        EXPECT_GT(over[i].green(97, 117, kH / 2 + 15, kH / 2 + 40), 10);
        EXPECT_EQ(over[i].green(206, 230, 15, 40), 0);
        EXPECT_NE(both[i].find("boss: stage 90 loaded"), std::string::npos) << both[i];
        EXPECT_EQ(one[i].find("boss: stage 90 loaded"), std::string::npos)
            << "the second player is still on his pages";
    }
}

// A frame the program dumped (QF_PCDUMP); empty when it is not.
Shot dumped(const tst::TempDir& dir, int frame) {
    return {tst::pcDumpRgb(dir.path(), frame)};
}

// Pixels that differ by more than 24 on a channel between two frames in rows [y0, y1) and
// columns [x0, x1).
int changed(const Shot& a, const Shot& b, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            bool differs = false;
            for (int k = 0; k < 3; k++) {
                differs = differs || std::abs(a.channel(x, y, k) - b.channel(x, y, k)) > 24;
            }
            n += differs;
        }
    }
    return n;
}

// Light green title pixels (an outlined title: the overlay's player paused) in [x0, x1) x [y0, y1).
int lightGreen(const Shot& s, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            n += s.channel(x, y, 0) > 110 && s.channel(x, y, 1) > 200 && s.channel(x, y, 2) > 110;
        }
    }
    return n;
}

TEST(OverlayProgram, OnlyThePlayerWhoPausedResumesAndTheOtherEndsTheMatch) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    // Player 1: its scores page, right to the pause page, A pauses; later A resumes and B
    // closes; after the match A leaves the game-over pages.
    const std::string first = "200:START;220:RIGHT;240:A;410:A;430:B;620:A";
    // Player 2: turns while paused; opens its overlay, right to the pause page, A (not its
    // pause), B closes, turns again; after the resume turns, then its exit page: A, right to
    // confirm, A ends the match; later A leaves the game-over pages.
    const std::string second = "250:SRIGHT;290:SNONE;310:START;330:RIGHT;350:A;370:B;375:SRIGHT;395:SNONE;"
                               "440:SRIGHT;480:SNONE;510:START;525:RIGHT;540:RIGHT;555:A;570:RIGHT;585:A;"
                               "720:A";
    std::map<std::string, std::string> env = {{"QF_WINRECT", "0,0,320,240"}, {"QF_DETERM", "1"},
                                              {"QF_FORCE2P", "9"},           {"QF_MPVIRT", "1"},
                                              {"QF_INPUTSCRIPT", first},     {"QF_INPUTSCRIPT_P1", second},
                                              {"QF_PCDUMP", "300-700:100"},  {"QF_QUITFRAME", "820"}};
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results =
        tst::runSynthPrograms(dirs, {"-level_09"}, env, 240, tst::solidFonts());
    for (size_t i = 0; i < results.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        // Paused by player 1 after player 2's turn; after player 2's A and B on its own pages
        // and a second turn; after the resume and a third turn; after the match; after player
        // 1 left the game-over pages.
        const Shot paused = dumped(dirs[i], 300), still = dumped(dirs[i], 400),
                   resumed = dumped(dirs[i], 500), over = dumped(dirs[i], 600),
                   oneLeft = dumped(dirs[i], 700);
        for (const Shot* s : {&paused, &still, &resumed, &over, &oneLeft}) {
            ASSERT_EQ(s->rgb.size(), static_cast<size_t>(kW * kH * 3)) << r.err;
        }
        const int lower = kH / 2;
        // Player 1's pause page with its title outlined: its own pause, still held after player
        // 2's A on its pause page; player 2's view has not turned.
        EXPECT_GT(lightGreen(paused, 140, 180, 15, 35), 10);
        EXPECT_GT(lightGreen(still, 140, 180, 15, 35), 10) << "player 2's A left player 1's pause";
        // (Its health gauges show on both sides once it closed its overlay: the middle of the
        // view, between them, holds the door it faces.)
        EXPECT_LT(changed(paused, still, 105, 215, lower + 40, kH), 50) << "player 2 turned while paused";
        // Resumed: player 1's overlay is closed and player 2 turns.
        EXPECT_EQ(resumed.green(110, 210, 15, 40), 0);
        EXPECT_GT(changed(still, resumed, 0, kW, lower + 40, kH), 3000)
            << "player 2 did not turn after the resume";
        // Player 2 ended the match: both views darken under their scores pages (the scores
        // word at y 53, the left arrow from x 102 and no right one after the game).
        for (int top : {0, lower}) {
            EXPECT_GT(over.green(97, 117, top + 15, top + 40), 10) << top;
            EXPECT_EQ(over.green(206, 230, top + 15, top + 40), 0) << top;
            EXPECT_GT(over.green(140, 180, top + 50, top + 65), 10) << top;
            EXPECT_LT(over.mean(top + 40, top + lower), resumed.mean(top + 40, top + lower) - 10) << top;
        }
        // Player 1 has left for the finished page, player 2 is still on its scores page: the
        // match is still on the screen; the title stage follows player 2's A.
        EXPECT_EQ(oneLeft.green(97, 117, 15, 40), 0);
        EXPECT_GT(oneLeft.green(97, 117, lower + 15, lower + 40), 10);
        EXPECT_NE(r.err.find("boss: stage 90 loaded"), std::string::npos) << r.err;
    }
}

} // namespace
