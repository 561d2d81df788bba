// Both synthetic programs on stage 24's door scene (props_stage_c.h, "-hard0"): a door with a
// window stands across the view. Shots at the window do not go through it; the window stays
// whole after two of them and breaks on the third, room 2's far wall (through the doorway
// behind the door) then showing where it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "program_trace.h"
#include "synth_shots.h"

namespace {

constexpr int kW = tst::kShotW, kH = tst::kShotH;
constexpr int kShotFrame = 160;
constexpr const char* kTwoShots = "60:Z;80:Z";
constexpr const char* kThreeShots = "60:Z;80:Z;100:Z";

// Pixels within 40 of a colour on every channel in a square left of and below the view's
// centre: inside the window, clear of the shots' puffs and marks at the centre.
int inWindow(const std::string& rgb, const uint8_t* c) {
    int n = 0;
    for (int y = kH / 2 + 15; y < kH / 2 + 45; y++) {
        for (int x = kW / 2 - 50; x < kW / 2 - 15; x++) {
            const size_t i = static_cast<size_t>((y * kW + x) * 3);
            bool near = true;
            for (int k = 0; k < 3; k++) {
                near = near && std::abs(static_cast<unsigned char>(rgb[i + k]) - c[k]) <= 40;
            }
            n += near ? 1 : 0;
        }
    }
    return n;
}

tst::SynthShotRuns run(const std::string& script, const std::string& name) {
    return tst::stageSceneRuns(24, 0, script, kShotFrame, name);
}

TEST(WindowDoorProgram, TheWindowBreaksOnTheThirdShotNotBefore) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two runs of both programs under the sanitizers take minutes: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto twoRun = std::async(std::launch::async, [] { return run(kTwoShots, "window_two"); });
    const tst::SynthShotRuns three = run(kThreeShots, "window_three");
    const tst::SynthShotRuns two = twoRun.get();
    ASSERT_EQ(two.shots.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(three.shots.size(), two.shots.size());
    const uint8_t window[3] = {100, 220, 220}, wall[3] = {40, 200, 40};
    for (size_t i = 0; i < two.shots.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_GT(inWindow(two.shots[i], window), 700) << "whole after two shots";
        EXPECT_EQ(inWindow(two.shots[i], wall), 0);
        EXPECT_EQ(inWindow(three.shots[i], window), 0) << "broken by the third";
        EXPECT_GT(inWindow(three.shots[i], wall), 700) << "the wall behind";
    }
}

} // namespace
