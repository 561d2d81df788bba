// Both synthetic programs on stage 20's board scene (props_stage_a.h, "-hard3"): shots at the
// object straight ahead, which takes no damage, leave light grey decals on it at the view's
// centre, which a run without shots does not show.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "program_trace.h"
#include "synth_shots.h"

namespace {

constexpr int kShotFrame = 200;

tst::SynthShotRuns run(const std::string& script, const std::string& name) {
    return tst::propsSceneRuns(3, script, kShotFrame, name);
}

TEST(BoardProgram, ShotsLeaveDecalsOnAnObject) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two runs of both programs under the sanitizers take minutes: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto calmRun = std::async(std::launch::async, [] { return run("", "board"); });
    const tst::SynthShotRuns shot = run("60:Z;80:Z;100:Z;120:Z", "board_shot");
    const tst::SynthShotRuns calm = calmRun.get();
    ASSERT_EQ(calm.shots.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(shot.shots.size(), calm.shots.size());
    for (size_t i = 0; i < calm.shots.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_EQ(tst::centreDecalPixels(calm.shots[i]), 0) << "the bare board";
        EXPECT_GE(tst::centreDecalPixels(shot.shots[i]), 4) << "the decals";
    }
}

} // namespace
