// The programs heard: each boots straight into stage 9 on a cartridge written by
// `tamro-mkcart --audio --synth` (the synthetic library holds stage 9's files) and hands its
// output the stage's main theme, stepped by frame; and the real-time path's device, SDL's disk
// driver, writes it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

struct Case {
    const char* exe;
    const char* region;
    const char* regionArg;
    const char* image;
};
const Case kCases[] = {{TAMRO_SYNTH_JPN_EXE, "jpn-final", "jpn", "data/tamro.jpn-final.z64"},
                       {TAMRO_SYNTH_PAL_EXE, "pal-final", "pal", "data/tamro.pal-final.z64"}};

// The sum of the magnitudes of 16-bit samples.
long energy(const std::string& pcm) {
    long sum = 0;
    for (size_t k = 0; k + 1 < pcm.size(); k += 2) {
        int16_t v;
        std::memcpy(&v, pcm.data() + k, 2);
        sum += std::abs(v);
    }
    return sum;
}

// Both programs side by side on stage 9 of a cartridge with the game's audio data, each with
// the variables `env` gives for its folder; stepped by frame unless `realTime`.
std::vector<tst::ProcessResult>
playStageNine(tst::TempDir (&dirs)[std::size(kCases)],
              const std::function<std::map<std::string, std::string>(const tst::TempDir&)>& env,
              bool realTime) {
    std::vector<std::function<tst::ProcessResult()>> runs;
    for (size_t i = 0; i < std::size(kCases); i++) {
        const Case& c = kCases[i];
        const tst::TempDir& dir = dirs[i];
        mkdir(dir.file("data").c_str(), 0755);
        std::string msg;
        EXPECT_EQ(tst::mkcartMain({"--audio", "--synth", "--region", c.regionArg, dir.file(c.image)}, msg), 0)
            << msg;
        tst::writeEmptySidecars(dir.file("data"), c.region);
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = env(dir);
        opt.setEnv["QF_QUITFRAME"] = "120";
        runs.push_back([exe = c.exe, opt, realTime] {
            return realTime ? tst::runProcess({exe, "-level_09"}, opt)
                            : tst::runStepped({exe, "-level_09"}, opt);
        });
    }
    return tst::runConcurrently(runs);
}

// The blocks the audio frames hand to the output (QF_AUDIODUMP writes each one): 120 frames
// make 60 audio frames of the theme, the same in every run.
TEST(MusicProgram, StageNineMainThemeReachesTheOutput) {
    tst::TempDir dirs[std::size(kCases)];
    const std::vector<tst::ProcessResult> results = playStageNine(
        dirs,
        [](const tst::TempDir&) {
            return std::map<std::string, std::string>{{"QF_AUDIODUMP", "1"}};
        },
        false);
    for (size_t i = 0; i < std::size(kCases); i++) {
        SCOPED_TRACE(kCases[i].region);
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("music: audio heap"), std::string::npos) << r.err;
        const std::string out = tst::readFile(dirs[i].file("audiodump.raw"));
        EXPECT_GT(energy(out), 1000000) << out.size() << " bytes\n" << r.err;
    }
}

// The device itself, SDL's disk driver writing what it plays at its own pace: the real-time
// path (retraces by the wall clock), checked only for sound in what it wrote, which a loaded
// machine cannot take away (it makes the 120 frames last longer).
TEST(MusicProgram, RealTimeTheDiskDeviceWritesTheTheme) {
    tst::TempDir dirs[std::size(kCases)];
    const std::vector<tst::ProcessResult> results = playStageNine(
        dirs,
        [](const tst::TempDir& dir) {
            return std::map<std::string, std::string>{{"SDL_AUDIODRIVER", "disk"},
                                                      {"SDL_DISKAUDIOFILE", dir.file("out.raw")}};
        },
        true);
    for (size_t i = 0; i < std::size(kCases); i++) {
        SCOPED_TRACE(kCases[i].region);
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string out = tst::readFile(dirs[i].file("out.raw"));
        EXPECT_GT(energy(out), 1000000) << out.size() << " bytes\n" << r.err;
    }
}

} // namespace
