// Both synthetic programs with two players: each view shows its radar in its top right corner,
// the viewer's own dot at its centre and the other player's placed by direction and distance;
// one player alone has no radar.
#include <gtest/gtest.h>

#include <cmath>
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
    // The mean place and the number of the pixels in the top right corner of the view between
    // rows y0 and y1 for which `is` holds.
    struct Spot {
        double x = 0, y = 0;
        int n = 0;
    };
    template <typename F> Spot spot(int y0, int y1, F is) const {
        Spot s;
        for (int y = y0; y < y1; y++) {
            for (int x = 240; x < kW; x++) {
                if (count(x, x + 1, y, y + 1, is) != 0) {
                    s.x += x;
                    s.y += y;
                    s.n++;
                }
            }
        }
        if (s.n != 0) {
            s.x /= s.n;
            s.y /= s.n;
        }
        return s;
    }
};

// The viewer's dot, white at a 0xA0 alpha: a light grey with even channels.
bool white(int r, int g, int b) {
    return r > 100 && g > 100 && b > 100 && std::abs(r - b) < 40 && std::abs(g - b) < 40;
}
// Another player's dot in scenarios 0, 1 and 4: yellow.
bool yellow(int r, int g, int b) {
    return r > 120 && g > 120 && b < 80;
}

std::vector<Shot> run(const std::map<std::string, std::string>& extra, int shotFrame = 200,
                      const char* stage = "9") {
    std::map<std::string, std::string> env = extra;
    env.insert({{"QF_WINRECT", "0,0,320,240"},
                {"QF_DETERM", "1"},
                {"QF_SHOTFRAME", std::to_string(shotFrame)},
                {"QF_QUITFRAME", std::to_string(shotFrame + 5)}});
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results =
        tst::runSynthPrograms(dirs, {std::string("-level_") + (stage[1] ? "" : "0") + stage}, env, 240);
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

// On the first multiplayer stage the players start on pads 0 and 1, a radar pixel apart. The
// second walks on ahead of both while the first turns left (a quarter turn and more) once the
// stage's opening is over. The second player's view shows the first straight behind him; the
// first's shows the second, who was straight ahead, on his right now, at the same distance.
TEST(RadarProgram, TheOtherPlayersDotSitsByItsDirectionAndDistance) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Both programs for 800 frames: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    // The multiplayer control style walks on C up.
    const std::vector<Shot> shots = run({{"QF_FORCE2P", "38"},
                                         {"QF_MPVIRT", "1"},
                                         {"QF_INPUTSCRIPT", "200:SLEFT;226:SNONE"},
                                         {"QF_INPUTSCRIPT_P1", "5:CUPHOLD"}},
                                        800, "38");
    for (size_t i = 0; i < shots.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const Shot& s = shots[i];
        ASSERT_EQ(s.rgb.size(), static_cast<size_t>(kW * kH * 3));
        Shot::Spot own[2], other[2];
        for (int v = 0; v < 2; v++) {
            own[v] = s.spot(v * kH / 2, (v + 1) * kH / 2, white);
            other[v] = s.spot(v * kH / 2, (v + 1) * kH / 2, yellow);
            SCOPED_TRACE(v);
            ASSERT_GE(own[v].n, 2) << "the viewer's white dot";
            ASSERT_GE(other[v].n, 2) << "the other's yellow dot";
            EXPECT_NEAR(own[v].x, 278.5, 1.0) << "41 pixels in from the view's right edge";
        }
        const double dx[2] = {other[0].x - own[0].x, other[1].x - own[1].x};
        const double dy[2] = {other[0].y - own[0].y, other[1].y - own[1].y};
        // The second player's view: the first behind him, below the centre.
        EXPECT_NEAR(dx[1], 0.0, 0.6);
        EXPECT_GE(dy[1], 1.5);
        // The first player's: turned left, the second is on his right.
        EXPECT_GE(dx[0], 1.5);
        // One distance seen from both ends, a few radar pixels (250 units a pixel).
        const double d0 = std::hypot(dx[0], dy[0]), d1 = std::hypot(dx[1], dy[1]);
        EXPECT_NEAR(d0, d1, 1.2);
        EXPECT_LE(d1, 5.0);
    }
}

} // namespace
