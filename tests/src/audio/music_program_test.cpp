// The programs heard: each boots straight into stage 9 on a cartridge written by
// `tamro-mkcart --audio --synth` (the synthetic library holds stage 9's files), with SDL's disk driver as the
// output, and writes sound (the stage's main theme).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
    for (const Case& c : {Case{TAMRO_SYNTH_JPN_EXE, "jpn-final", "jpn", "data/tamro.jpn-final.z64"},
                          Case{TAMRO_SYNTH_PAL_EXE, "pal-final", "pal", "data/tamro.pal-final.z64"}}) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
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
        auto r = tst::runProcess({c.exe, "-level_09"}, opt);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("music: audio heap"), std::string::npos) << r.err;
        const std::string out = tst::readFile(dir.file("out.raw"));
        long energy = 0;
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, out.data() + i, 2);
            energy += std::abs(v);
        }
        EXPECT_GT(energy, 1000000) << out.size() << " bytes\n" << r.err;
    }
}

} // namespace
