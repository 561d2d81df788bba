// Both synthetic programs on stage 20's table scene (props_stage_a.h, "-hard1"): the player
// crouches and shoots the table straight ahead with the box on its top: the table is destroyed
// and deformed (its vertices blackened: black in the picture where a run without shots shows
// none) and the box that stood on it falls to the floor (its blue lower in the view).
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "program_trace.h"
#include "synth_shots.h"

namespace {

constexpr int kW = tst::kShotW;
// Crouched from frame 60: the eye at the table's top.
constexpr const char* kCrouch = "60:CHOLD";
constexpr const char* kShots = "150:Z;170:Z";
constexpr int kShotFrame = 300;

struct Look {
    int black = 0;    // pixels with every channel under 40
    int blue = 0;     // pixels of the box's blue
    double blueY = 0; // their mean row
};
// Above the HUD's row.
Look look(const std::string& rgb) {
    Look l;
    for (int y = 0; y < tst::kShotH - 40; y++) {
        for (int x = 0; x < kW; x++) {
            const size_t i = static_cast<size_t>((y * kW + x) * 3);
            const int r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]),
                      b = static_cast<unsigned char>(rgb[i + 2]);
            l.black += r < 40 && g < 40 && b < 40 ? 1 : 0;
            if (b >= 100 && r < 80 && g < 80 && b > r + 60) {
                l.blue++;
                l.blueY += y;
            }
        }
    }
    if (l.blue > 0) {
        l.blueY /= l.blue;
    }
    return l;
}

tst::SynthShotRuns run(const std::string& script, const std::string& name) {
    return tst::propsSceneRuns(1, script, kShotFrame, name);
}

TEST(TableProgram, ShotsDestroyTheTableWhichDeformsAndTheBoxOnItFallsToTheFloor) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Hundreds of frames in both programs, twice, under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto calmRun = std::async(std::launch::async, [] { return run(kCrouch, "table"); });
    const tst::SynthShotRuns shot = run(std::string(kCrouch) + ";" + kShots, "table_shot");
    const tst::SynthShotRuns calm = calmRun.get();
    ASSERT_EQ(calm.shots.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(shot.shots.size(), calm.shots.size());
    for (size_t i = 0; i < calm.shots.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const Look before = look(calm.shots[i]), after = look(shot.shots[i]);
        EXPECT_EQ(before.black, 0) << "the whole table is white";
        EXPECT_GT(after.black, 300) << "blackened vertices";
        ASSERT_GT(before.blue, 500) << "the box on the table";
        ASSERT_GT(after.blue, 200) << "the box still in view";
        EXPECT_LT(before.blueY, 100.0) << "above the eye, on the table's top";
        EXPECT_GT(after.blueY, before.blueY + 80.0) << "down on the floor";
    }
}

} // namespace
