// Both synthetic programs draw stage 9 from the stage's origin, without its guard: room 1's red
// walls, room 2's green back wall through the doorway and the default fogless sky (0, 16, 64)
// above the open room. The screenshot is read back by an outside tool.
#include <gtest/gtest.h>

#include <string>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

using Case = tst::SynthProgram;
constexpr const auto& kCases = tst::kSynthPrograms;

constexpr int kW = 320, kH = 240;

struct Probe {
    const char* what;
    int x, y;
    int r, g, b;
};

// The doorway shows room 2's back wall; left of it room 1's front wall; above the walls (room 1
// has no ceiling) the sky. The wall's lower corners sit on triangles that cross both the bottom
// and a side of the view, which the driver clips. The lower left corner itself is behind the
// room's door prop, so the left probe sits on the wall's lower edge between the prop and the
// doorway.
const Probe kProbes[] = {{"room 2 through the doorway", 144, 112, 40, 200, 40},
                         {"room 1's wall", 64, 120, 200, 40, 40},
                         {"room 1's wall, lower edge right of the prop", 99, 234, 200, 40, 40},
                         {"room 1's wall, lower right corner", 300, 234, 200, 40, 40},
                         {"sky", 240, 60, 0, 16, 64}};

TEST(StageDrawProgram, StageNineShowsBothRoomsAndTheSky) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        // Without the stage's guard, which stands in front of room 1's wall; the stage's memory
        // tokens given keep "-nochr" on the command line.
        auto r = tst::runSteppedIn(
            dir.path(), c.exe,
            {"-level_09", "-nochr", "-ml0", "-me0", "-mgfx100", "-mvtx50", "-mt700", "-ma150"},
            {{"QF_WINRECT", "0,0,320,240"},
             {"QF_SHOTFRAME", "90"},
             {"QF_QUITFRAME", "94"},
             {"QF_D104", "1"},
             {"QF_D294BANK", "1"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The first frame line: both rooms listed before their first load, the camera's room
        // first over the whole view, then room 2 through the doorway.
        // The one-player full view starts 10 lines down (at the top in the 50 Hz program).
        const std::string first = std::string("D104 f=0 curRoom=1 roomsDrawn=2 budget=3 : r1(ld=0 ") +
                                  (c.country == 'P' ? "1,1-319," : "1,10-319,");
        EXPECT_NE(r.err.find(first), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(") r2(ld=0 "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("D104 f=30 "), std::string::npos) << "every 30th frame";
        EXPECT_NE(r.err.find("D294B f=0 STAGE["), std::string::npos) << r.err;
        auto px = tst::runProcess(
            {"/usr/bin/convert", dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
        ASSERT_EQ(px.out.size(), static_cast<size_t>(kW * kH * 3));
        for (const Probe& p : kProbes) {
            SCOPED_TRACE(p.what);
            const size_t at = 3 * (static_cast<size_t>(p.y) * kW + p.x);
            const int got[3] = {static_cast<unsigned char>(px.out[at]),
                                static_cast<unsigned char>(px.out[at + 1]),
                                static_cast<unsigned char>(px.out[at + 2])};
            const int want[3] = {p.r, p.g, p.b};
            for (int ch = 0; ch < 3; ch++) {
                EXPECT_NEAR(got[ch], want[ch], 24) << "channel " << ch;
            }
        }
    }
}

} // namespace
