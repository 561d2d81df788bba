// Both programs on stage 9 with the pistol: the player strafes until guard 1 (on pad 2, 100 to
// the side and 180 ahead) stands before the gun and fires until it dies. The character trace
// shows it in the death action, then lying dead; the synthetic programs' kill trace counts the
// kill once, however many shots hit the body after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

// The guard's actions in the once-a-second character trace, in order.
std::vector<int> guardActions(const std::string& err) {
    std::vector<int> out;
    const std::string key = "[D193A] chr=1 act=";
    for (size_t at = err.find(key); at != std::string::npos; at = err.find(key, at + 1)) {
        int act = -1;
        if (std::sscanf(err.c_str() + at + key.size(), "%d", &act) == 1) {
            out.push_back(act);
        }
    }
    return out;
}

TEST(ChrHitsProgram, ShotGuardDiesAndTheKillCountsOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    constexpr int kAnim = 3, kDie = 4, kDead = 5;
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    // Strafing right for 87 frames brings the guard's slab across the sight line in both
    // programs (the 50 Hz one moves further per frame); then seven shots a third of a second
    // apart. A body shot of the pistol does 2 of the guard's 4.
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
        dirs, {"-level_09"},
        {{"QF_DETERM", "1"},
         {"QF_D193A", "1"},
         {"QF_STARTWEAPON", "4"},
         {"QF_INPUTSCRIPT", "40:CRIGHTHOLD;127:CNONE;200:Z;220:Z;240:Z;260:Z;280:Z;300:Z;320:Z"},
         {"QF_QUITFRAME", "600"}});
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const std::vector<int> acts = guardActions(r.err);
        ASSERT_FALSE(acts.empty()) << r.err;
        EXPECT_EQ(acts.front(), kAnim) << "runs its list before the shots";
        size_t die = acts.size(), dead = acts.size();
        for (size_t k = 0; k < acts.size(); k++) {
            if (acts[k] == kDie && die == acts.size()) {
                die = k;
            }
            if (acts[k] == kDead && dead == acts.size()) {
                dead = k;
            }
        }
        EXPECT_LT(die, dead) << r.err;
        EXPECT_LT(dead, acts.size()) << r.err;
        for (size_t k = dead; k < acts.size(); k++) {
            EXPECT_EQ(acts[k], kDead) << "stays dead";
        }
        EXPECT_EQ(tst::occurrences(r.err, "[KILL] "), 1u) << r.err;
        EXPECT_NE(r.err.find("[KILL] chr=1 kills=1\n"), std::string::npos) << r.err;
    }
}

} // namespace
