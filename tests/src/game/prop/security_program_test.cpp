// Both programs on the kit's props stage (stage 23, props_stage_b.h): the player stands at the
// spawn in the view of the camera behind him; once his sight time reaches 300 ticks times the
// stage's camera factor (2 on the easiest difficulty; 250 ticks in the PAL program) the alarm
// sounds, and stops by itself after 1,800 ticks (1,500 in the PAL program). Meanwhile he backs
// up to room 1's back wall, within the autogun's reach: it turns to him and fires (its sound,
// and his health falls), and he walks off again, out of the camera's view. Pistol shots at
// fixed frames (his input is frame-locked, their sound in the trace) time the alarm.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "program_trace.h"
#include "stage23_run.h"

namespace {

struct Script {
    int backUp, walkOff, health, quit, sightTicks, alarmTicks;
};
constexpr Script kScripts[] = {{1000, 1600, 1700, 2550, 600, 1800}, {1000, 1600, 1700, 2150, 500, 1500}};

constexpr int kPistolSound = 107, kAlarmSound = 163, kAutogunSound = 253;

// The health the scripted 0 damage logs; -1 without the line.
float loggedHealth(const std::string& err) {
    const size_t at = err.find("QF_DAMAGESCRIPT: frame ");
    const size_t h = at == std::string::npos ? at : err.find("health ", at);
    float v = -1.0f;
    if (h == std::string::npos || std::sscanf(err.c_str() + h, "health %f", &v) != 1) {
        return -1.0f;
    }
    return v;
}

TEST(SecurityProgram, TheCameraStartsTheAlarmAfterItsSightTimeAndTheAutogunFires) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Thousands of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    std::vector<tst::Stage23Run> runs;
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        const Script& s = kScripts[i];
        // Shots 10 % either side of the sight time (and the few frames of the stage's start),
        // then either side of the end of the alarm's time: 5 % of it after the latest start
        // the first two allow, and before the earliest.
        const int s1 = s.sightTicks * 9 / 10 + 10, s2 = s.sightTicks * 11 / 10 + 10;
        const int e1 = s2 + s.alarmTicks * 95 / 100, e2 = s1 + s.alarmTicks * 105 / 100;
        std::string script;
        for (const auto& [frame, what] : std::vector<std::pair<int, const char*>>{{s1, "Z"},
                                                                                  {s2, "Z"},
                                                                                  {s.backUp, "SDOWN"},
                                                                                  {s.walkOff, "SUP"},
                                                                                  {s.walkOff + 300, "SNONE"},
                                                                                  {e1, "Z"},
                                                                                  {e2, "Z"}}) {
            script += std::to_string(frame) + ":" + what + ";";
        }
        runs.push_back({i, script, s.quit, -1, {{"QF_DAMAGESCRIPT", std::to_string(s.health) + ":0:0"}}});
    }
    const std::vector<tst::Stage23Outcome> out = tst::runStage23(runs);
    ASSERT_EQ(out.size(), runs.size());
    for (size_t i = 0; i < out.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::Stage23Outcome& o = out[i];
        ASSERT_EQ(o.result.exitCode, 0) << o.result.err;
        EXPECT_EQ(o.result.err.find("runtime error"), std::string::npos) << o.result.err;
        const std::vector<tst::PlayedSound> p = tst::playedSounds(o.trace);

        // The alarm starts between two pistol shots (frame-locked input, its sound in the
        // trace) 10 % either side of the sight time, counted from the stage's first frames.
        const tst::PlayedSound* on = tst::firstPlayed(p, kAlarmSound);
        ASSERT_NE(on, nullptr) << "no alarm\n" << o.trace;
        std::vector<size_t> shots;
        for (const tst::PlayedSound& e : p) {
            if (e.sound == kPistolSound) {
                shots.push_back(e.at);
            }
        }
        ASSERT_EQ(shots.size(), 4u) << o.trace;
        EXPECT_LT(shots[0], on->at) << "the alarm started too early";
        EXPECT_LT(on->at, shots[1]) << "the alarm started too late";
        // It sounds again and again while on: still after the third shot, no more after the
        // fourth (he has left the camera's view by then, so nothing starts it again).
        const tst::PlayedSound* last = tst::lastPlayed(p, kAlarmSound);
        EXPECT_GT(last->at, shots[2]) << "the alarm stopped too early";
        EXPECT_LT(last->at, shots[3]) << "the alarm went on too long";

        // The autogun fires only once he has backed up into its reach, after the alarm began.
        const tst::PlayedSound* shot = tst::firstPlayed(p, kAutogunSound);
        ASSERT_NE(shot, nullptr) << "the autogun never fired\n" << o.trace;
        EXPECT_GT(shot->t, on->t);
        const float health = loggedHealth(o.result.err);
        EXPECT_GE(health, 0.0f) << o.result.err;
        EXPECT_LT(health, 1.0f) << "not hurt";
    }
}

} // namespace
