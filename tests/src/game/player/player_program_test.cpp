// Both programs run stage 9 on a synthetic cartridge with one player and with two, building
// the player records, depth buffer and vertex stores for each, and exit on the quit frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

TEST(PlayerProgram, StageNineWithOneAndTwoPlayers) {
    struct Case {
        const char* exe;
        char country;
        const char* region;
        const char* force2p; // null: one player
        int players;
    };
    const Case cases[] = {
        {TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, "jpn-final", nullptr, 1},
        {TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, "jpn-final", "9", 2},
        {TAMRO_SYNTH_PAL_EXE, tst::kCartPal, "pal-final", nullptr, 1},
        {TAMRO_SYNTH_PAL_EXE, tst::kCartPal, "pal-final", "9", 2},
    };
    // The four runs are independent: they run side by side.
    tst::TempDir dirs[std::size(cases)];
    std::vector<std::function<tst::ProcessResult()>> runs;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const tst::TempDir& dir = dirs[i];
        EXPECT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = {{"QF_QUITFRAME", "20"}};
        if (c.force2p) {
            opt.setEnv["QF_FORCE2P"] = c.force2p;
        }
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        runs.push_back([exe = c.exe, opt] { return tst::runStepped({exe, "-level_09"}, opt); });
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(runs);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(std::string(c.region) + " players " + std::to_string(c.players));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        tst::expectInOrder(r.err,
                           {"[INFO ] boss: stage 9 loaded (" + std::to_string(c.players) + " player(s)",
                            "[INFO ] video: quit requested (QF_QUITFRAME)", "[INFO ] video: exiting"});
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
}
