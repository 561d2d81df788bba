// Both synthetic programs on stage 9 key in the twin's invincibility sequence on the pad: a
// lethal scripted hit afterwards leaves the player standing at full health, and the same
// sequence keyed in twice switches the cheat off again, so the hit kills.
#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

// The twin's invincibility: A B A B up down up down left right, one press every 12 frames
// from `start`.
std::string invincibility(int start) {
    static const char* const kPresses[] = {"A", "B", "A", "B", "UP", "DOWN", "UP", "DOWN", "LEFT", "RIGHT"};
    std::string s;
    int f = start;
    for (const char* press : kPresses) {
        s += std::to_string(f) + ":" + press + ";";
        f += 12;
    }
    return s;
}

// Both programs with `script`, a lethal hit at frame 340 (after the last press of the second
// sequence below, at frame 308) and a quit soon after it, in a small window.
std::vector<tst::ProcessResult> run(const std::string& script) {
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    return tst::runSynthPrograms(dirs, {"-level_09"},
                                 {{"QF_DETERM", "1"},
                                  {"QF_WINRECT", "0,0,320,240"},
                                  {"QF_INPUTSCRIPT", script},
                                  {"QF_DAMAGESCRIPT", "340:0:2"},
                                  {"QF_QUITFRAME", "360"}},
                                 tst::kSteppedTimeoutSeconds);
}

TEST(CheatProgram, InvincibilityKeyedOnThePadOutlivesALethalHitAndKeyedAgainItIsOff) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto offRun = std::async(std::launch::async, [] { return run(invincibility(60) + invincibility(200)); });
    const std::vector<tst::ProcessResult> on = run(invincibility(60));
    const std::vector<tst::ProcessResult> off = offRun.get();
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_EQ(on[i].exitCode, 0) << on[i].err;
        EXPECT_EQ(off[i].exitCode, 0) << off[i].err;
        EXPECT_NE(on[i].err.find("player 0 damage 2: health 1\n"), std::string::npos) << on[i].err;
        EXPECT_NE(off[i].err.find("player 0 damage 2: health -1, dead\n"), std::string::npos) << off[i].err;
    }
}

} // namespace
