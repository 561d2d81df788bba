// Both synthetic programs on stage 9 with one player killed by a scripted hit: once the death
// has faded out, the death camera stands away from the player and shows his own body, the
// costume's slab in its flat colour, which no first-person frame shows, before the hit or
// while he is dying.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assets_synth/synth_chr.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "synth_shots.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

// Pixels within a few steps of the costume body's flat colour (shading may dim it a little).
int costumePixels(const std::string& rgb) {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        bool near = true;
        for (int k = 0; k < 3; k++) {
            near = near &&
                   std::abs(static_cast<unsigned char>(rgb[i + k]) - synth::kSynthCostumeColour[k]) <= 12;
        }
        n += near;
    }
    return n;
}

// Each program's screenshot of frame `shot`, with the scripted kill or without it.
std::vector<std::string> shots(int shot, bool killed) {
    std::map<std::string, std::string> env = {{"QF_WINRECT", "0,0,320,240"},
                                              {"QF_DETERM", "1"},
                                              {"QF_SHOTFRAME", std::to_string(shot)},
                                              {"QF_QUITFRAME", std::to_string(shot + 5)}};
    if (killed) {
        env["QF_DAMAGESCRIPT"] = "60:0:5";
    }
    return tst::synthShotRuns({"-level_09"}, env, std::to_string(shot) + (killed ? "_killed" : "_calm"))
        .shots;
}

TEST(BodyProgram, TheDeathCameraShowsThePlayersOwnBody) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Case {
        const char* name;
        int shot;
        bool killed;
        bool body;
    };
    const Case cases[] = {
        {"first person, alive", 400, false, false},
        {"first person, just hit", 62, true, false},
        // The first of the death camera's passes (the third ends before frame 900).
        {"the death camera", 250, true, true},
    };
    // The cases' runs side by side.
    std::vector<std::future<std::vector<std::string>>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::async(std::launch::async, [c] { return shots(c.shot, c.killed); }));
    }
    for (size_t k = 0; k < std::size(cases); k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::vector<std::string> frames = runs[k].get();
        for (size_t i = 0; i < frames.size(); i++) {
            SCOPED_TRACE(tst::kSynthPrograms[i].region);
            ASSERT_EQ(frames[i].size(), static_cast<size_t>(kW * kH * 3));
            if (c.body) {
                EXPECT_GT(costumePixels(frames[i]), 1000);
            } else {
                EXPECT_EQ(costumePixels(frames[i]), 0);
            }
        }
    }
}

} // namespace
