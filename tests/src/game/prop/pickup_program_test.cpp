// Both programs on the kit's props stage (stage 23 on stage 9's rooms, props_stage_b.h): the
// player, holding the pistol with 5 rounds, walks straight ahead over a pistol magazine: the
// pickup sound plays, the bottom-of-screen message shows and the ammunition counter grows. He
// walks on until the closed door holds him and uses the switch before it (the door itself
// cannot be used): the door opens and he walks on into room 3, where the far wall holds him
// before the alarm. Using it sounds the alarm, which stops by itself (after 1,800 ticks,
// 1,500 in the PAL program: quitting a little later).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program_trace.h"
#include "stage23_run.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Script {
    int walkFrom, useSwitch, useAlarm, quit;
};
// The walk starts once the stage has surely loaded; the player is held at the door by about
// frame 780 (PAL 650) and at room 3's far wall by about 1240 (PAL 1080).
constexpr Script kScripts[] = {{200, 850, 1450, 3400}, {200, 800, 1300, 2950}};
// Frames of the screenshots: standing at the spawn, and soon after the magazine is taken
// (about frame 245, PAL 225) while its message shows (2 seconds).
constexpr int kBeforeShot = 190, kAfterShot = 280;

// Pixels of a screenshot in [x0, x1) x [y0, y1) that pass `test` (r, g, b).
template <typename F> int count(const std::string& rgb, int x0, int x1, int y0, int y1, F test) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const auto c = [&](int k) { return static_cast<unsigned char>(rgb[(y * kW + x) * 3 + k]); };
            n += test(c(0), c(1), c(2)) ? 1 : 0;
        }
    }
    return n;
}
// The synthetic font's message glyphs are white, the counter's mid grey.
int messagePixels(const std::string& rgb) {
    return count(rgb, 0, 224, 190, kH, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; });
}
int counterPixels(const std::string& rgb) {
    return count(rgb, 225, kW, 181, kH, [](int r, int g, int b) {
        return std::abs(r - g) <= 8 && std::abs(g - b) <= 8 && r >= 80 && r <= 120;
    });
}

constexpr int kAmmoSound = 234, kDoorOpenSound = 202, kAlarmSwitchSound = 186, kAlarmSound = 163;

TEST(PickupProgram, AmmunitionTakenSwitchOpensTheDoorAlarmSoundsForItsTime) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Thousands of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    std::vector<tst::Stage23Run> runs;
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        const Script& s = kScripts[i];
        const std::string script = std::to_string(s.walkFrom) + ":SUP;" + std::to_string(s.useSwitch) +
                                   ":B;" + std::to_string(s.useAlarm) + ":B";
        // The whole walk in a small window (it takes no screenshot), and its start again for
        // each screenshot.
        runs.push_back({.program = i,
                        .script = script,
                        .quitFrame = s.quit,
                        .shotFrame = -1,
                        .env = {{"QF_WINRECT", "0,0,80,60"}}});
        for (int shot : {kAfterShot, kBeforeShot}) {
            runs.push_back({.program = i, .script = script, .quitFrame = shot + 10, .shotFrame = shot});
        }
    }
    const std::vector<tst::Stage23Outcome> out = tst::runStage23(runs);
    ASSERT_EQ(out.size(), runs.size());
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::Stage23Outcome& full = out[3 * i];
        const tst::Stage23Outcome& after = out[3 * i + 1];
        const tst::Stage23Outcome& before = out[3 * i + 2];
        ASSERT_EQ(full.result.exitCode, 0) << full.result.err;
        ASSERT_EQ(after.result.exitCode, 0) << after.result.err;
        ASSERT_EQ(before.result.exitCode, 0) << before.result.err;
        EXPECT_EQ(full.result.err.find("runtime error"), std::string::npos) << full.result.err;
        const std::vector<tst::PlayedSound> p = tst::playedSounds(full.trace);

        // The magazine: its sound, its message and a longer counter (5 rounds loaded, then a
        // reserve beside them).
        EXPECT_NE(tst::firstPlayed(p, kAmmoSound), nullptr) << full.trace;
        ASSERT_EQ(after.shot.size(), static_cast<size_t>(kW * kH * 3)) << after.result.err;
        ASSERT_EQ(before.shot.size(), after.shot.size()) << before.result.err;
        EXPECT_EQ(messagePixels(before.shot), 0);
        EXPECT_GT(messagePixels(after.shot), 100) << "no pickup message";
        EXPECT_GT(counterPixels(before.shot), 0) << "no counter";
        EXPECT_GT(counterPixels(after.shot), 2 * counterPixels(before.shot)) << "the counter did not grow";

        // The switch opens the door, and he walks through to room 3's far wall.
        EXPECT_NE(full.trace.find("[DOORSND] open0"), std::string::npos) << full.trace;
        const tst::PlayedSound* door = tst::firstPlayed(p, kDoorOpenSound);
        ASSERT_NE(door, nullptr) << full.trace;
        const std::vector<tst::ProbePos> pos = tst::probePositions(full.result.err);
        ASSERT_FALSE(pos.empty());
        EXPECT_GT(pos.back().z, 1000.0f) << "in room 3";

        // The alarm: switched on, sounding, then stopped by itself (the length of its time is
        // the security run's to check) and not sounded again.
        const tst::PlayedSound* use = tst::firstPlayed(p, kAlarmSwitchSound);
        const tst::PlayedSound* on = tst::firstPlayed(p, kAlarmSound);
        const tst::PlayedSound* end = tst::lastPlayed(p, kAlarmSound);
        ASSERT_NE(use, nullptr) << full.trace;
        ASSERT_NE(on, nullptr) << full.trace;
        EXPECT_GE(on->at, use->at);
        EXPECT_NE(full.trace.find("[AUDIOTRACE] sndDeactivate: state=" + end->state, end->at),
                  std::string::npos)
            << "the alarm was not stopped";
    }
}

} // namespace
