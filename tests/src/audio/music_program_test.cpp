// The programs heard: each boots straight into stage 9 on a cartridge written by
// `tamro-mkcart --audio --synth` (the synthetic library holds stage 9's files), with SDL's disk driver as the
// output, and writes sound (the stage's main theme).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

TEST(MusicProgram, StageNineMainThemeReachesTheOutput) {
    struct Case {
        const char* exe;
        const char* region;
        const char* regionArg;
        const char* image;
    };
    const Case cases[] = {{TAMRO_SYNTH_JPN_EXE, "jpn-final", "jpn", "data/tamro.jpn-final.z64"},
                          {TAMRO_SYNTH_PAL_EXE, "pal-final", "pal", "data/tamro.pal-final.z64"}};
    // The two programs play side by side.
    tst::TempDir dirs[std::size(cases)];
    std::vector<std::function<tst::ProcessResult()>> runs;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const tst::TempDir& dir = dirs[i];
        mkdir(dir.file("data").c_str(), 0755);
        std::string msg;
        ASSERT_EQ(tst::mkcartMain({"--audio", "--synth", "--region", c.regionArg, dir.file(c.image)}, msg), 0)
            << msg;
        tst::writeEmptySidecars(dir.file("data"), c.region);
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        // Real-time retraces: the output plays the frames as they are made.
        opt.setEnv = {
            {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir.file("out.raw")}, {"QF_QUITFRAME", "120"}};
        opt.timeoutSeconds = 60;
        runs.push_back([exe = c.exe, opt] { return tst::runProcess({exe, "-level_09"}, opt); });
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(runs);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].region);
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("music: audio heap"), std::string::npos) << r.err;
        const std::string out = tst::readFile(dirs[i].file("out.raw"));
        long energy = 0;
        for (size_t k = 0; k + 1 < out.size(); k += 2) {
            int16_t v;
            std::memcpy(&v, out.data() + k, 2);
            energy += std::abs(v);
        }
        EXPECT_GT(energy, 1000000) << out.size() << " bytes\n" << r.err;
    }
}

} // namespace
