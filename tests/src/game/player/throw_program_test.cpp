// Both programs on stage 9 with grenades and the game's audio data: each press of fire throws
// one, with its throw sound, and the thrown grenades fly on under the object pass until the
// run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

TEST(ThrowProgram, EachPressThrowsAGrenadeWithItsSound) {
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(dirs, {"-level_09"},
                                                                          {{"QF_DETERM", "1"},
                                                                           {"QF_STARTWEAPON", "26"},
                                                                           {"QF_AUDIOTRACE", "1"},
                                                                           {"QF_INPUTSCRIPT", "60:Z;160:Z"},
                                                                           {"QF_QUITFRAME", "320"}},
                                                                          240, tst::prepareSynthWithAudio);
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const std::vector<int> played = tst::playedEffects(tst::readFile(dirs[i].file("audiotrace.log")));
        EXPECT_EQ(std::count(played.begin(), played.end(), 4), 2);
    }
}
