// Both programs on stage 9 with grenades and the game's audio data: each press of fire throws
// one, with its throw sound, and the thrown grenades fly on under the object pass until the
// run ends; a grenade in flight is drawn with its model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "synth_shots.h"
#include "tempdir.h"

TEST(ThrowProgram, EachPressThrowsAGrenadeWithItsSound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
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

namespace {
// Pixels within 40 of the grenade's blue in the picture's middle (x 100 to 219, y 40 to 199),
// clear of the blue wall on the left.
int grenadeBlueInMiddle(const std::string& rgb) {
    int n = 0;
    for (int y = 40; y < 200; y++) {
        for (int x = 100; x < 220; x++) {
            const size_t i = static_cast<size_t>((y * tst::kShotW + x) * 3);
            if (i + 2 >= rgb.size()) {
                return n;
            }
            const int c[3] = {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                              static_cast<unsigned char>(rgb[i + 2])};
            n += std::abs(c[0] - 40) <= 40 && std::abs(c[1] - 40) <= 40 && std::abs(c[2] - 230) <= 40;
        }
    }
    return n;
}
} // namespace

// The grenade's model is the small box of the twin's table, blue (40, 40, 230), and it flies up
// and ahead of the view.
TEST(ThrowProgram, AGrenadeInFlightIsDrawnWithItsModel) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    auto shots = [](const std::string& input, const std::string& name) {
        std::map<std::string, std::string> env = {{"QF_WINRECT", "0,0,320,240"},
                                                  {"QF_DETERM", "1"},
                                                  {"QF_STARTWEAPON", "26"},
                                                  {"QF_SHOTFRAME", "80"},
                                                  {"QF_QUITFRAME", "82"}};
        if (!input.empty()) {
            env["QF_INPUTSCRIPT"] = input;
        }
        return tst::synthScreenshots(env, name);
    };
    const std::vector<std::string> thrown = shots("60:Z", "grenade");
    const std::vector<std::string> calm = shots("", "nogrenade");
    ASSERT_EQ(thrown.size(), calm.size());
    for (size_t i = 0; i < thrown.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_EQ(grenadeBlueInMiddle(calm[i]), 0) << "no blue there without a throw";
        EXPECT_GE(grenadeBlueInMiddle(thrown[i]), 12) << "the grenade";
    }
}
