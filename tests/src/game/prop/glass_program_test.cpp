// Both synthetic programs on stage 20's glass scene (props_stage_a.h, "-hard2"): a glass pane
// fills the middle of the view; a shot breaks it (it goes in shards and is gone, the shot going
// on to the wall), and the wall behind it shows where the pane was, a run without shots still
// showing the pane.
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

// Pixels within 40 of a colour on every channel in a square of 40 left of and below the view's
// centre: inside the pane, clear of the shot's puff and decal on the wall at the centre.
int inPane(const std::string& rgb, int r, int g, int b) {
    int n = 0;
    for (int y = kH / 2 + 20; y < kH / 2 + 60; y++) {
        for (int x = kW / 2 - 80; x < kW / 2 - 40; x++) {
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
    return tst::propsSceneRuns(2, script, kShotFrame, name);
}

TEST(GlassProgram, AShotBreaksThePaneAndTheWallBehindShowsThrough) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two runs of both programs under the sanitizers take minutes: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto calmRun = std::async(std::launch::async, [] { return run("", "pane"); });
    const tst::SynthShotRuns shot = run("60:Z", "pane_shot");
    const tst::SynthShotRuns calm = calmRun.get();
    ASSERT_EQ(calm.shots.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(shot.shots.size(), calm.shots.size());
    const int pane[3] = {100, 220, 220}, wall[3] = {200, 40, 40};
    for (size_t i = 0; i < calm.shots.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_GT(inPane(calm.shots[i], pane[0], pane[1], pane[2]), 1500) << "the pane";
        EXPECT_EQ(inPane(calm.shots[i], wall[0], wall[1], wall[2]), 0);
        EXPECT_EQ(inPane(shot.shots[i], pane[0], pane[1], pane[2]), 0) << "broken";
        EXPECT_GT(inPane(shot.shots[i], wall[0], wall[1], wall[2]), 1000) << "the wall behind";
    }
}

} // namespace
