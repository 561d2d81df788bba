// Both programs on stage 9 with the pistol and the game's audio data: eight presses of fire
// play the pistol's sound seven times, the empty magazine is reloaded (its sound), and the
// next press fires again.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

TEST(HandsProgram, PistolFiresSevenTimesReloadsAndFiresAgain) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const std::vector<tst::ProcessResult> results =
        tst::runSynthPrograms(dirs, {"-level_09"},
                              {{"QF_DETERM", "1"},
                               {"QF_STARTWEAPON", "4"},
                               {"QF_AUDIOTRACE", "1"},
                               {"QF_INPUTSCRIPT", "60:Z;80:Z;100:Z;120:Z;140:Z;160:Z;180:Z;300:Z"},
                               {"QF_QUITFRAME", "360"}},
                              240, tst::prepareSynthWithAudio);
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        std::vector<int> shots;
        for (int n : tst::playedEffects(tst::readFile(dirs[i].file("audiotrace.log")))) {
            if (n == 107 || n == 50) {
                shots.push_back(n);
            }
        }
        EXPECT_EQ(shots, (std::vector<int>{107, 107, 107, 107, 107, 107, 107, 50, 107}));
    }
}
