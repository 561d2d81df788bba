// Both synthetic programs on stage 9 with two players: START opens the first player's overlay
// on the scores page in the running program. Its view darkens under the overlay and the page
// arrows show in green at the top; the second player's view is left as it was. Confirming the
// exit on the first player's exit page ends the match with both overlays open, and the title
// stage loads once both players have left theirs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "sidecar_builder.h"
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
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(dirs, {"-level_09"}, env, 240);
    std::vector<Shot> out;
    for (size_t i = 0; i < results.size(); i++) {
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << tst::kSynthPrograms[i].region << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const tst::ProcessResult px = tst::runProcess(
            {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        EXPECT_EQ(px.exitCode, 0) << px.err << r.err;
        out.push_back({px.out});
        if (logs) {
            logs->push_back(r.err);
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

} // namespace
