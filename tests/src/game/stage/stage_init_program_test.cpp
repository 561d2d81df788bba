// Both synthetic programs on stage 9: the stage texture pool takes the memory table's "-mt700"
// for the stage, an explicit "-mt" overrides it, the setup loads without a D988 line and the
// animation table without an error line.
#include <gtest/gtest.h>

#include <string>

#include "cartridge.h"
#include "process.h"
#include "stage_log.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

TEST(StageInitProgram, TexturePoolFromTheMemoryTableOrTheToken) {
    struct Run {
        const tst::SynthProgram& program;
        std::vector<std::string> args;
        const char* line;
    } runs[] = {
        {tst::kSynthPrograms[0], {"-level_09"}, "D85TEX stage=9 texpool bytes=716800 (-mt token present)"},
        {tst::kSynthPrograms[1], {"-level_09"}, "D85TEX stage=9 texpool bytes=716800 (-mt token present)"},
        {tst::kSynthPrograms[0],
         {"-level_09", "-mt64", "-ma400"},
         "D85TEX stage=9 texpool bytes=65536 (-mt token present)"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.program.region) + " " + run.args.back());
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), run.program.country));
        auto r = tst::runSteppedIn(dir.path(), run.program.exe, run.args,
                                   {{"QF_QUITFRAME", "2"}, {"QF_D85TEX", "1"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(run.line), std::string::npos) << r.err;
        EXPECT_EQ(tst::setupRefusals(r.err), "") << r.err;
        // The synthetic animation records load whole at boot.
        EXPECT_EQ(r.err.find("animation table"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("romdataFixupAnimationData"), std::string::npos) << r.err;
    }
}

} // namespace
