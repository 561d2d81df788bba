// Both synthetic programs on stage 24 with no scene ("-hard2"): the player walks through the
// doorway into room 2 and steps to the right, out of the door's column (the floor there ends at
// room 2's far wall, while the column's runs on into room 3), and fires straight ahead. Light grey
// decals show on the wall at the view's centre, which a run without shots does not show.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "cartridge.h"
#include "synth_shots.h"

namespace {

constexpr int kShotFrame = 700; // the puffs gone, the decals stay
// The stick's y walks in the first control style (the natural-look roles look with it).
constexpr const char* kWalk = "30:SUP;330:SNONE;340:CRIGHTHOLD;440:CNONE";

tst::SynthShotRuns run(const std::string& script, const std::string& name) {
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country) &&
               tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
    };
    return tst::stageSceneRuns(24, 2, script, kShotFrame, name, {}, prepare);
}

TEST(FarWallDecalProgram, ShotsBesideTheDoorsColumnMarkRoomTwosFarWall) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two runs of both programs under the sanitizers take minutes: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto calmRun = std::async(std::launch::async, [] { return run(kWalk, "far_wall"); });
    const tst::SynthShotRuns shot = run(std::string(kWalk) + ";460:Z;480:Z;500:Z;520:Z", "far_wall_shot");
    const tst::SynthShotRuns calm = calmRun.get();
    ASSERT_EQ(calm.shots.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(shot.shots.size(), calm.shots.size());
    for (size_t i = 0; i < calm.shots.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_EQ(tst::centreDecalPixels(calm.shots[i]), 0) << "the bare wall";
        EXPECT_GE(tst::centreDecalPixels(shot.shots[i]), 4) << "the decals";
    }
}

} // namespace
