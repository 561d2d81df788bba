// The programs run frames with the debug menu enabled: the speed graph is rebuilt and the text
// layer drawn every frame without disturbing the stage.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

TEST(DebugProgram, FramesRunWithTheDebugMenuEnabled) {
    struct Case {
        const char* exe;
        char country;
        const char* region;
    };
    for (const Case& c : {Case{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, "jpn-final"},
                          Case{TAMRO_SYNTH_PAL_EXE, tst::kCartPal, "pal-final"}}) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = {{"QF_QUITFRAME", "30"}, {"QF_DEBUGMENU", "1"}};
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        auto r = tst::runStepped({c.exe, "-level_09"}, opt);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("boss: stage 9 loaded"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("video: quit requested (QF_QUITFRAME)"), std::string::npos) << r.err;
    }
}

} // namespace
