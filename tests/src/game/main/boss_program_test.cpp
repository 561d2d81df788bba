// The programs run on a synthetic cartridge: the whole start-up, the title stage or a stage
// named on the command line, frames, and the exit on a quit request.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

struct Program {
    tst::TempDir dir;
    std::string exe;
    Program(const char* program, char country) : exe(program) {
        EXPECT_TRUE(tst::placeSynthCartridge(dir.file("data"), country));
    }
    tst::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env,
                           int timeout = 60) {
        // The stage heap as the tokens give it: the video settings' room-pool scale stays 1.
        env.emplace("QF_ROOMPOOL", "1");
        return tst::runIn(dir.path(), exe, std::move(args), std::move(env), timeout);
    }
};

TEST(BossProgram, TitleStageRunsFramesUntilTheQuitFrame) {
    struct Case {
        const char* exe;
        char country;
        const char* region;
    };
    for (const Case& c : {Case{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, "jpn-final"},
                          Case{TAMRO_SYNTH_PAL_EXE, tst::kCartPal, "pal-final"}}) {
        SCOPED_TRACE(c.region);
        Program p(c.exe, c.country);
        auto r = p.run({}, {{"QF_DETERM", "1"}, {"QF_QUITFRAME", "12"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        tst::expectInOrder(r.err,
                           {
                               "[INFO ] Quillfern Vex PC port starting (" + std::string(c.region),
                               "[INFO ] ROM mapped at 0x10000000 (12582912 bytes); starting game",
                               "QF_DETERM=1: fixed-tick deterministic mode",
                               "[INFO ] boss: stage 90 loaded (0 player(s), difficulty 0, heap 1024 bytes); "
                               "running frames",
                               "[INFO ] video: quit requested (QF_QUITFRAME)", "[INFO ] video: exiting",
                               "[INFO ] config: wrote data/tamro.ini", // the exit hook ran
                           });
        EXPECT_EQ(r.err.find("heartbeat"), std::string::npos) << r.err;
    }
}

TEST(BossProgram, LevelArgumentBootsStraightIntoTheStageWithItsTokens) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    auto r = p.run({"-level_09", "-hard2"}, {{"QF_DETERM", "1"}, {"QF_QUITFRAME", "5"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Row 9 of the memory-token table: "-ma150", a heap of 150 KiB.
    EXPECT_NE(r.err.find("[INFO ] boss: stage 9 loaded (1 player(s), difficulty 2, heap 153600 bytes)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("boss: stage 90"), std::string::npos);
}

TEST(BossProgram, OversizedHeapTokenIsCutToTheStageBank) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    // With a "-m" token of its own the command line keeps its tokens: 99,999 KiB of heap.
    auto r = p.run({"-level_09", "-ma99999"}, {{"QF_DETERM", "1"}, {"QF_QUITFRAME", "3"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[WARN ] boss: stage 9: heap of 102398976 bytes does not fit the stage bank"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("boss: stage 9 loaded"), std::string::npos);
}

TEST(BossProgram, StopTokenKeepsTheGameFromRunning) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    // The game thread stops before the scheduler exists, so no frame ever comes: the run is
    // ended by the timeout.
    auto r = p.run({"-d"}, {{"QF_QUITFRAME", "1"}}, 3);
    EXPECT_NE(r.err.find("starting game"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("boss: stage"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("quit requested"), std::string::npos) << r.err;
}

} // namespace
