// Both programs on stage 9 with the pistol and the game's audio data: three shots throw out
// casings that fall to the floor and tinkle (sound 122) once the gun has stopped firing.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

TEST(CasingsProgram, PistolCasingsLandAndTinkleAfterTheShots) {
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
                               {"QF_INPUTSCRIPT", "300:Z;340:Z;380:Z"},
                               {"QF_QUITFRAME", "480"}},
                              240, tst::prepareSynthWithAudio);
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const std::vector<int> played = tst::playedEffects(tst::readFile(dirs[i].file("audiotrace.log")));
        int landings = 0;
        bool fired = false;
        for (int n : played) {
            fired = fired || n == 107;
            landings += fired && n == 122;
        }
        EXPECT_TRUE(fired);
        EXPECT_GE(landings, 2);
    }
}
