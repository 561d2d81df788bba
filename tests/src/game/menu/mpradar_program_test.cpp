// Both synthetic programs on stage 9 with two players: each view shows its radar in its top
// right corner, the viewer's own dot at its centre; one player alone has no radar.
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
    // Pixels of the box [x0, x1) x [y0, y1) for which `is` holds of their (r, g, b).
    template <typename F> int count(int x0, int x1, int y0, int y1, F is) const {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const size_t i = static_cast<size_t>((y * kW + x) * 3);
                n += is(static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                        static_cast<unsigned char>(rgb[i + 2]));
            }
        }
        return n;
    }
    // The own dot in the top right corner of the view between rows y0 and y1: its light over the
    // radar's square reads bright red and green with little blue.
    int ownDot(int y0, int y1) const {
        return count(240, kW, y0, y1, [](int r, int g, int b) { return r > 150 && g > 150 && b < 100; });
    }
};

std::vector<Shot> run(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env = extra;
    env.insert({{"QF_WINRECT", "0,0,320,240"},
                {"QF_DETERM", "1"},
                {"QF_SHOTFRAME", "200"},
                {"QF_QUITFRAME", "205"}});
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(dirs, {"-level_09"}, env, 240);
    std::vector<Shot> out;
    for (size_t i = 0; i < results.size(); i++) {
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << tst::kSynthPrograms[i].region << r.err;
        const tst::ProcessResult px = tst::runProcess(
            {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        EXPECT_EQ(px.exitCode, 0) << px.err << r.err;
        out.push_back({px.out});
    }
    return out;
}

TEST(RadarProgram, EachOfTwoPlayersViewsShowsItsRadarAndOnePlayerHasNone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two runs of both programs: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::vector<Shot> two = run({{"QF_FORCE2P", "9"}, {"QF_MPVIRT", "1"}});
    const std::vector<Shot> one = run({});
    ASSERT_EQ(two.size(), one.size());
    for (size_t i = 0; i < two.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(two[i].rgb.size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(one[i].rgb.size(), two[i].rgb.size());
        for (const int top : {0, kH / 2}) {
            SCOPED_TRACE(top);
            EXPECT_GE(two[i].ownDot(top, top + kH / 2), 4) << "the viewer's dot";
        }
        EXPECT_EQ(one[i].ownDot(0, kH), 0);
    }
}

} // namespace
