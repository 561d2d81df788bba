// Both programs on the kit's props stage (stage 23 on stage 9's rooms, props_stage_b.h): the
// player, holding the pistol with 5 rounds, walks straight ahead over a pistol magazine: the
// pickup sound plays, the bottom-of-screen message shows and the ammunition counter grows. He
// walks on until the closed door holds him and uses the switch before it (the door itself
// cannot be used): the door opens and he walks on into room 3, where the far wall holds him
// before the alarm. Using it sounds the alarm, which stops by itself after its time: 1,800
// ticks, 1,500 in the PAL program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Script {
    int walkFrom, useSwitch, useAlarm, quit, alarmTicks;
};
// The walk starts once the stage has surely loaded; the player is held at the door by about
// frame 780 (PAL 650) and at room 3's far wall by about 1240 (PAL 1080).
constexpr Script kScripts[] = {{200, 850, 1450, 3400, 1800}, {200, 800, 1300, 2950, 1500}};
// Frames of the screenshots: standing at the spawn, and soon after the magazine is taken
// (about frame 245, PAL 225) while its message shows (2 seconds).
constexpr int kBeforeShot = 190, kAfterShot = 280;

struct ProgramRun {
    size_t program; // index in tst::kSynthPrograms
    std::string script;
    int quitFrame, shotFrame;
};
struct Outcome {
    tst::ProcessResult result;
    std::string trace, shot;
};

// Every run side by side, each in a folder of its own with the audio data and the stage's
// fixed ticks.
std::vector<Outcome> runStage23(const std::vector<ProgramRun>& runs) {
    std::vector<tst::TempDir> dirs(runs.size());
    std::vector<std::function<tst::ProcessResult()>> jobs;
    for (size_t k = 0; k < runs.size(); k++) {
        const ProgramRun& r = runs[k];
        const tst::SynthProgram& p = tst::kSynthPrograms[r.program];
        const std::string data = dirs[k].file("data");
        const bool ready = tst::prepareSynthWithAudio(data, p) &&
                           tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
        tst::ProcessOptions opt;
        opt.cwd = dirs[k].path();
        opt.setEnv = {{"QF_DETERM", "1"},
                      {"QF_WINRECT", "0,0,320,240"},
                      {"QF_AUDIOTRACE", "1"},
                      {"QF_D1057PROBE", "1"},
                      {"QF_INPUTSCRIPT", r.script},
                      {"QF_SHOTFRAME", std::to_string(r.shotFrame)},
                      {"QF_QUITFRAME", std::to_string(r.quitFrame)}};
        opt.timeoutSeconds = 280;
        const std::vector<std::string> argv = {p.exe, "-level_23"};
        jobs.push_back([ready, argv, opt] {
            if (!ready) {
                tst::ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return tst::runProcess(argv, opt);
        });
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(jobs);
    std::vector<Outcome> out;
    for (size_t k = 0; k < results.size(); k++) {
        out.push_back({results[k], tst::readFile(dirs[k].file("audiotrace.log")),
                       tst::shotRgb(dirs[k].file("screenshots/shot_000.png"))});
    }
    return out;
}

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

// The sounds the audio trace played: number, time and sound state, in order.
struct Played {
    int sound;
    unsigned long long t;
    std::string state;
};
std::vector<Played> played(const std::string& trace) {
    std::vector<Played> out;
    const std::string key = "[AUDIOTRACE] sndPlaySfx: t=";
    for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
        unsigned long long t = 0;
        int sound = 0;
        char state[32] = {};
        if (std::sscanf(trace.c_str() + at + key.size(), "%llu soundIndex=%d -> newState=%31s", &t, &sound,
                        state) == 3) {
            out.push_back({sound, t, state});
        }
    }
    return out;
}
const Played* first(const std::vector<Played>& p, int sound) {
    for (const Played& e : p) {
        if (e.sound == sound) {
            return &e;
        }
    }
    return nullptr;
}
const Played* last(const std::vector<Played>& p, int sound) {
    for (auto it = p.rbegin(); it != p.rend(); ++it) {
        if (it->sound == sound) {
            return &*it;
        }
    }
    return nullptr;
}

constexpr int kAmmoSound = 234, kDoorOpenSound = 202, kAlarmSwitchSound = 186, kAlarmSound = 163;

TEST(PickupProgram, AmmunitionTakenSwitchOpensTheDoorAlarmSoundsForItsTime) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Thousands of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    std::vector<ProgramRun> runs;
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        const Script& s = kScripts[i];
        const std::string script = std::to_string(s.walkFrom) + ":SUP;" + std::to_string(s.useSwitch) +
                                   ":B;" + std::to_string(s.useAlarm) + ":B";
        runs.push_back({i, script, s.quit, kAfterShot});
        runs.push_back({i, script, kBeforeShot + 10, kBeforeShot});
    }
    const std::vector<Outcome> out = runStage23(runs);
    ASSERT_EQ(out.size(), runs.size());
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const Outcome& full = out[2 * i];
        const Outcome& before = out[2 * i + 1];
        ASSERT_EQ(full.result.exitCode, 0) << full.result.err;
        ASSERT_EQ(before.result.exitCode, 0) << before.result.err;
        EXPECT_EQ(full.result.err.find("runtime error"), std::string::npos) << full.result.err;
        const std::vector<Played> p = played(full.trace);

        // The magazine: its sound, its message and a longer counter (5 rounds loaded, then a
        // reserve beside them).
        EXPECT_NE(first(p, kAmmoSound), nullptr) << full.trace;
        ASSERT_EQ(full.shot.size(), static_cast<size_t>(kW * kH * 3)) << full.result.err;
        ASSERT_EQ(before.shot.size(), full.shot.size()) << before.result.err;
        EXPECT_EQ(messagePixels(before.shot), 0);
        EXPECT_GT(messagePixels(full.shot), 100) << "no pickup message";
        EXPECT_GT(counterPixels(before.shot), 0) << "no counter";
        EXPECT_GT(counterPixels(full.shot), 2 * counterPixels(before.shot)) << "the counter did not grow";

        // The switch opens the door, and he walks through to room 3's far wall.
        EXPECT_NE(full.trace.find("[DOORSND] open0"), std::string::npos) << full.trace;
        const Played* door = first(p, kDoorOpenSound);
        ASSERT_NE(door, nullptr) << full.trace;
        const std::vector<tst::ProbePos> pos = tst::probePositions(full.result.err);
        ASSERT_FALSE(pos.empty());
        EXPECT_GT(pos.back().z, 1000.0f) << "in room 3";

        // The alarm: switched on, sounding until its time is up, then stopped. Its length in
        // ticks is measured against the audio clock between the two uses.
        const Played* use = first(p, kAlarmSwitchSound);
        const Played* on = first(p, kAlarmSound);
        const Played* end = last(p, kAlarmSound);
        ASSERT_NE(use, nullptr) << full.trace;
        ASSERT_NE(on, nullptr) << full.trace;
        EXPECT_GE(on->t, use->t);
        const Script& s = kScripts[i];
        const double perFrame = static_cast<double>(use->t - door->t) / (s.useAlarm - s.useSwitch);
        const double ticks = static_cast<double>(end->t - use->t) / perFrame;
        EXPECT_NEAR(ticks, s.alarmTicks, s.alarmTicks * 0.03);
        const std::string stop = "[AUDIOTRACE] sndDeactivate: state=" + end->state;
        const size_t lastPlay = full.trace.rfind("soundIndex=163 ");
        const size_t stopped = full.trace.find(stop, lastPlay);
        EXPECT_NE(stopped, std::string::npos) << "the alarm was not stopped";
        EXPECT_LT(end->t, p.back().t + 1) << "nothing sounds the alarm again";
    }
}

} // namespace
