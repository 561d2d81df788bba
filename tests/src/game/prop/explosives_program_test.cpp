// Both synthetic programs on stage 20's crate scene (props_stage_a.h, "-hard0"): standing, the
// player shoots over the crates at the bare wall, leaving decals; crouched, he shoots explosive
// crate 1: its blast fills the view with flames, later with smoke, kills the guard beside it
// and sets crate 2 off in turn (two blasts of type 11 heard; no shot reaches crate 2). A run
// that only crouches shows none of it.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "program_trace.h"
#include "synth_shots.h"

namespace {

constexpr int kW = tst::kShotW, kH = tst::kShotH;
constexpr const char* kCrouch = "200:CHOLD";
constexpr const char* kWallShots = "60:Z;80:Z;100:Z;120:Z";
constexpr const char* kCrateShots = "260:Z;280:Z";
constexpr int kDecalFrame = 190, kFlameFrame = 300, kSmokeFrame = 520;
constexpr int kBlastSound = 172; // type 11's

struct Pixel {
    int r, g, b;
};
template <class F> int countPixels(const std::string& rgb, int x0, int y0, int x1, int y1, F f) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const size_t i = static_cast<size_t>((y * kW + x) * 3);
            n += f(Pixel{static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                         static_cast<unsigned char>(rgb[i + 2])})
                     ? 1
                     : 0;
        }
    }
    return n;
}
// A decal: light grey, every channel 200 or more, within 20 of the view's centre.
int decalPixels(const std::string& rgb) {
    return countPixels(rgb, kW / 2 - 20, kH / 2 - 20, kW / 2 + 20, kH / 2 + 20,
                       [](Pixel p) { return p.r >= 200 && p.g >= 200 && p.b >= 200; });
}
// Flames: near white anywhere in the view.
int flamePixels(const std::string& rgb) {
    return countPixels(rgb, 0, 0, kW, kH, [](Pixel p) { return p.r >= 230 && p.g >= 230 && p.b >= 230; });
}
// Smoke: a grey of middle brightness (no channel 30 off another), above the HUD's row.
int smokePixels(const std::string& rgb) {
    return countPixels(rgb, 0, 0, kW, kH - 40, [](Pixel p) {
        const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        return hi - lo < 30 && lo >= 40 && hi <= 200;
    });
}

tst::SynthShotRuns run(const std::string& script, int shotFrame, const std::string& name) {
    // The kit's blasts have no images of their own and draw with the texture last loaded, the
    // HUD's last glyph: solid glyphs keep them a white fill.
    return tst::propsSceneRuns(0, script, shotFrame, name, {{"QF_AUDIOTRACE", "1"}},
                               tst::solidFonts(tst::prepareSynthWithAudio));
}

int count(const std::vector<int>& effects, int effect) {
    int n = 0;
    for (int e : effects) {
        n += e == effect ? 1 : 0;
    }
    return n;
}

TEST(ExplosivesProgram, ShotsDecalTheWallThenACrateBlastsKillsTheGuardAndSetsTheOtherOff) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Four runs of hundreds of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::string all = std::string(kWallShots) + ";" + kCrouch + ";" + kCrateShots;
    auto calmRun = std::async(std::launch::async, [] { return run(kCrouch, kDecalFrame, "calm"); });
    auto decalRun = std::async(std::launch::async, [&] { return run(kWallShots, kDecalFrame, "decals"); });
    auto flameRun = std::async(std::launch::async, [&] { return run(all, kFlameFrame, "flames"); });
    auto smokeRun = std::async(std::launch::async, [&] { return run(all, kSmokeFrame, "smoke"); });
    const tst::SynthShotRuns calm = calmRun.get(), decals = decalRun.get(), flames = flameRun.get(),
                             smoke = smokeRun.get();
    for (const tst::SynthShotRuns* r : {&calm, &decals, &flames, &smoke}) {
        ASSERT_EQ(r->shots.size(), std::size(tst::kSynthPrograms));
    }
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_EQ(decalPixels(calm.shots[i]), 0) << "bare wall";
        EXPECT_GE(decalPixels(decals.shots[i]), 4) << "the decals";
        EXPECT_LT(flamePixels(calm.shots[i]), 100);
        EXPECT_GT(flamePixels(flames.shots[i]), 10000) << "the flames";
        EXPECT_LT(smokePixels(calm.shots[i]), 1000);
        EXPECT_GT(smokePixels(smoke.shots[i]), 2000) << "the smoke";
        const std::string& err = smoke.results[i].err;
        EXPECT_NE(err.find("[KILL] chr=1 "), std::string::npos) << "the guard dies";
        EXPECT_EQ(calm.results[i].err.find("[KILL]"), std::string::npos);
        EXPECT_EQ(count(tst::playedEffects(smoke.traces[i]), kBlastSound), 2) << "both crates go off";
        EXPECT_GE(count(tst::playedEffects(flames.traces[i]), kBlastSound), 1) << "the shot crate's";
        EXPECT_EQ(count(tst::playedEffects(calm.traces[i]), kBlastSound), 0);
    }
}

} // namespace
