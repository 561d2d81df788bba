// Both programs on stage 9 with the pistol and the game's audio data: eight presses of fire
// play the pistol's sound seven times, the empty magazine is reloaded (its sound), and the
// next press fires again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio_cart.h"
#include "cartridge.h"
#include "synth_front.h"
#include "process.h"
#include "sidecar_builder.h"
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

// The effect numbers of the trace's sndPlaySfx lines, in order: one line per effect played
// (the bank dump line before it names the same effect and is skipped).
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

TEST(HandsProgram, PistolFiresSevenTimesReloadsAndFiresAgain) {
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
                               {"QF_INPUTSCRIPT", "60:Z;80:Z;100:Z;120:Z;140:Z;160:Z;180:Z;300:Z"},
                               {"QF_QUITFRAME", "360"}},
                              240, prepare);
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        std::vector<int> shots;
        for (int n : playedEffects(tst::readFile(dirs[i].file("audiotrace.log")))) {
            if (n == 107 || n == 50) {
                shots.push_back(n);
            }
        }
        EXPECT_EQ(shots, (std::vector<int>{107, 107, 107, 107, 107, 107, 107, 50, 107}));
    }
}
