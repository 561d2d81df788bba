// Both programs on stage 9 with the pistol: the synthetic pistol's flat magenta box is drawn in
// the lower right of the view and nowhere in its upper half, seven presses of fire empty the
// magazine and the reload fills it while the gun stays drawn, and the drawing trace names the
// right hand's culling. The screenshot, away from the shots, shows no muzzle flash; it is read
// back by an outside tool.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

TEST(FpGunDrawProgram, ThePistolIsDrawnLowerRightThroughTheShotsAndTheReload) {
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const std::vector<tst::ProcessResult> results =
        tst::runSynthPrograms(dirs, {"-level_09"},
                              {{"QF_STARTWEAPON", "4"},
                               {"QF_WINRECT", "0,0,320,240"},
                               {"QF_SHOTFRAME", "150"},
                               {"QF_DVM", "1"},
                               {"QF_DETERM", "1"},
                               {"QF_INPUTSCRIPT", "200:Z;220:Z;240:Z;260:Z;280:Z;300:Z;320:Z"},
                               {"QF_QUITFRAME", "480"}});
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;

        auto px = tst::runProcess(
            {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
        ASSERT_EQ(px.out.size(), static_cast<size_t>(tst::kShotW * tst::kShotH * 3));
        const tst::ShotCount gun = tst::countNear(px.out, 255, 0, 255);
        // The muzzle flash (yellow) shows only in the frame of a shot.
        const tst::ShotCount flash = tst::countNear(px.out, 255, 255, 0);
        EXPECT_EQ(flash.lowerRight + flash.upperHalf, 0);
        EXPECT_GE(gun.lowerRight, 300);
        EXPECT_EQ(gun.upperHalf, 0);

        std::vector<tst::DvmLine> right;
        for (const tst::DvmLine& l : tst::dvmLines(r.err)) {
            if (l.hand == 0) {
                right.push_back(l);
            }
        }
        ASSERT_GE(right.size(), 5u) << r.err;
        // 7 before the shots, fewer during them, 7 again on the last line, drawn.
        size_t full = right.size(), during = right.size();
        for (size_t k = 0; k < right.size(); k++) {
            if (right[k].item == 4 && right[k].ammo == 7 && full == right.size()) {
                full = k;
            }
            if (full < k && right[k].ammo < 7 && during == right.size()) {
                during = k;
            }
        }
        EXPECT_LT(full, during) << r.err;
        EXPECT_LT(during, right.size()) << r.err;
        EXPECT_EQ(right.back().item, 4);
        EXPECT_EQ(right.back().ammo, 7);
        EXPECT_EQ(right.back().drawn, 1);
        // The pistol mirrors for the left hand, so the right one culls back faces.
        EXPECT_NE(r.err.find("[DVMr] hand=0 item=4 87F=1 cmds_emitted="), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" cull=3\n"), std::string::npos) << r.err;
        // The first second, before the shots, without the flash: the projection and depth range
        // set and put back (5), the matrices' segment, and the box's node (7).
        const size_t first = r.err.find("[DVMr] hand=0 ");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(r.err.compare(first, 50, "[DVMr] hand=0 item=4 87F=1 cmds_emitted=13 cull=3\n"), 0)
            << r.err.substr(first, 80);
    }
}

} // namespace
