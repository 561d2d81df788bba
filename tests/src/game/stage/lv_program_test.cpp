// Both programs on a synthetic cartridge: the title stage and stage 9 through the real stage
// cycle, frames, and the exit on the quit frame; the multiplayer shortcut's random row.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "stage_log.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

struct Program {
    const char* exe;
    char country;
    const char* region;
};

const Program kPrograms[] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, "jpn-final"},
                             {TAMRO_SYNTH_PAL_EXE, tst::kCartPal, "pal-final"}};

tst::ProcessResult run(const Program& p, std::vector<std::string> args,
                       std::map<std::string, std::string> env) {
    tst::TempDir dir;
    EXPECT_TRUE(tst::placeSynthCartridge(dir.file("data"), p.country));
    return tst::runSteppedIn(dir.path(), p.exe, std::move(args), std::move(env));
}

TEST(StageProgram, StageNineWithItsDifficultyRunsFramesAndQuits) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.region);
        auto r = run(p, {"-level_09", "-hard2"}, {{"QF_QUITFRAME", "20"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("boss: stage 9 loaded (1 player(s), difficulty 2"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("video: quit requested (QF_QUITFRAME)"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("boss: stage 90"), std::string::npos);
    }
}

TEST(StageProgram, StageNineLoadsBothRoomsOfItsBackground) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.region);
        auto r = run(p, {"-level_09"}, {{"QF_QUITFRAME", "10"}, {"QF_D104", "1"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("D104 LOAD room=1 OK"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("D104 LOAD room=2 OK"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("video: quit requested (QF_QUITFRAME)"), std::string::npos) << r.err;
    }
}

TEST(StageProgram, StageNineLoadsItsSetupFileAndWaypoints) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.region);
        auto r = run(p, {"-level_09"}, {{"QF_QUITFRAME", "10"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(tst::setupRefusals(r.err), "") << r.err;
        EXPECT_EQ(r.err.find("path: "), std::string::npos) << "the waypoint check passes\n" << r.err;
        EXPECT_NE(r.err.find("video: quit requested (QF_QUITFRAME)"), std::string::npos) << r.err;
    }
}

TEST(StageProgram, DifficultyDigitPastTheHardestReadsAsZero) {
    auto r = run(kPrograms[0], {"-level_09", "-hard7"}, {{"QF_QUITFRAME", "3"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("boss: stage 9 loaded (1 player(s), difficulty 0"), std::string::npos) << r.err;
}

TEST(StageProgram, TitleStageReadsTheShortcutsAndRunsFrames) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.region);
        auto r = run(p, {}, {{"QF_QUITFRAME", "20"}, {"QF_STARTMP", "4,7"}});
        const size_t shortcut = r.err.find("QF_STARTMP: players=4 mpstage=7 stage_id=34\n");
        const size_t loaded = r.err.find("boss: stage 90 loaded");
        EXPECT_NE(shortcut, std::string::npos) << r.err;
        EXPECT_NE(loaded, std::string::npos) << r.err;
        EXPECT_LT(shortcut, loaded) << "read during the title-stage load";
        EXPECT_EQ(r.out.find("QF_STARTMP"), std::string::npos);
        // The run-stage page then hands stage 34 to the main loop; this cartridge carries none
        // of its files, so the load stops with its message and the program's error code.
        const size_t refused = r.err.find("D988: level 34:");
        EXPECT_NE(refused, std::string::npos) << r.err;
        EXPECT_LT(loaded, refused);
        EXPECT_EQ(r.exitCode, 1) << r.err;
    }
}

// QF_STARTMP with its default row 0 ("Random"): a row the two players may play is drawn and its
// stage loads as a two-player match. Without a folder only rows 1-6 are open, whose stages the
// cartridge carries.
TEST(StageProgram, TheMultiplayerShortcutOnTheRandomRowStartsAMatch) {
    const int kOpenStages[] = {-1, 38, 31, 50, 48, 45, 46};
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.region);
        auto r = run(p, {}, {{"QF_QUITFRAME", "30"}, {"QF_STARTMP", "2"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string drew = "QF_STARTMP: mpStage=0 (Random) drew row ";
        const size_t at = r.err.find(drew);
        ASSERT_NE(at, std::string::npos) << r.err;
        const int row = std::atoi(r.err.c_str() + at + drew.size());
        ASSERT_GE(row, 1);
        ASSERT_LE(row, 6);
        const std::string loaded =
            "boss: stage " + std::to_string(kOpenStages[row]) + " loaded (2 player(s), difficulty ";
        EXPECT_NE(r.err.find(loaded), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("video: quit requested (QF_QUITFRAME)"), std::string::npos) << r.err;
    }
}

} // namespace
