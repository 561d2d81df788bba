// Both synthetic programs on stage 24's glass scene (props_stage_c.h, "-hard2"): a glass pane
// just before the doorway fills the middle of the view; a shot breaks it (it goes in shards and
// is gone, the shot going on to room 2's far wall), and room 2 shows through the doorway where
// the pane was, a run without shots still showing the whole pane.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "program_trace.h"
#include "synth_shots.h"

namespace {

constexpr int kW = tst::kShotW, kH = tst::kShotH;
constexpr int kShotFrame = 150;

// Pixels within 40 of a colour on every channel in a box of 30 by 40 left of and below the
// view's centre: inside the pane and the doorway, clear of the shot's puff and decal at the
// centre and of the gun.
int inPane(const std::string& rgb, int r, int g, int b) {
    int n = 0;
    for (int y = kH / 2 + 20; y < kH / 2 + 60; y++) {
        for (int x = kW / 2 - 40; x < kW / 2 - 10; x++) {
            const size_t i = static_cast<size_t>((y * kW + x) * 3);
            n += std::abs(static_cast<unsigned char>(rgb[i]) - r) <= 40 &&
                         std::abs(static_cast<unsigned char>(rgb[i + 1]) - g) <= 40 &&
                         std::abs(static_cast<unsigned char>(rgb[i + 2]) - b) <= 40
                     ? 1
                     : 0;
        }
    }
    return n;
}

tst::SynthShotRuns run(const std::string& script, const std::string& name) {
    return tst::stageSceneRuns(24, 2, script, kShotFrame, name);
}

TEST(GlassProgram, AShotBreaksThePaneAndRoom2ShowsThrough) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two runs of both programs under the sanitizers take minutes: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto calmRun = std::async(std::launch::async, [] { return run("", "pane"); });
    const tst::SynthShotRuns shot = run("60:Z", "pane_shot");
    const tst::SynthShotRuns calm = calmRun.get();
    ASSERT_EQ(calm.shots.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(shot.shots.size(), calm.shots.size());
    // The box holds 1,200 pixels; room 1's walls are red, room 2's green.
    const int pane[3] = {100, 220, 220}, room1[3] = {200, 40, 40}, room2[3] = {40, 200, 40};
    for (size_t i = 0; i < calm.shots.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_GT(inPane(calm.shots[i], pane[0], pane[1], pane[2]), 1150) << "the whole pane";
        EXPECT_EQ(inPane(calm.shots[i], room2[0], room2[1], room2[2]), 0);
        EXPECT_EQ(inPane(shot.shots[i], pane[0], pane[1], pane[2]), 0) << "broken";
        EXPECT_GT(inPane(shot.shots[i], room2[0], room2[1], room2[2]), 1150) << "room 2 through the doorway";
        EXPECT_EQ(inPane(shot.shots[i], room1[0], room1[1], room1[2]), 0);
    }
}

} // namespace
