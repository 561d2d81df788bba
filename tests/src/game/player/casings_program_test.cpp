// Both programs on stage 9 with the pistol and the game's audio data: three shots throw out
// casings that fall to the floor and tinkle (sound 122) once the gun has stopped firing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "audio_cart.h"
#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "synth_front.h"
#include "tempdir.h"

namespace {

bool placeCartridgeWithAudio(const std::string& dataDir, char country, const std::string& region) {
    tst::CartridgeBuilder cart(country);
    tst::placeSynthFonts(cart, country);
    if (!cart.placeSynthFiles()) {
        return false;
    }
    tst::placeAudioData(cart, country == tst::kCartPal);
    return cart.write(dataDir + "/tamro." + region + ".z64") && tst::writeEmptySidecars(dataDir, region);
}

// The effect numbers of the trace's sndPlaySfx lines, in order.
std::vector<int> playedEffects(const std::string& trace) {
    std::vector<int> out;
    const std::string key = "sndPlaySfx: t=";
    for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
        const size_t p = trace.find("soundIndex=", at);
        int n = 0;
        if (p != std::string::npos && std::sscanf(trace.c_str() + p, "soundIndex=%d", &n) == 1) {
            out.push_back(n);
        }
    }
    return out;
}

} // namespace

TEST(CasingsProgram, PistolCasingsLandAndTinkleAfterTheShots) {
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        std::filesystem::create_directories(data);
        return placeCartridgeWithAudio(data, p.country, p.region);
    };
    const std::vector<tst::ProcessResult> results =
        tst::runSynthPrograms(dirs, {"-level_09"},
                              {{"QF_DETERM", "1"},
                               {"QF_STARTWEAPON", "4"},
                               {"QF_AUDIOTRACE", "1"},
                               {"QF_INPUTSCRIPT", "300:Z;340:Z;380:Z"},
                               {"QF_QUITFRAME", "480"}},
                              240, prepare);
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const std::vector<int> played = playedEffects(tst::readFile(dirs[i].file("audiotrace.log")));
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
