// The programs run on a synthetic cartridge: the whole start-up, the title stage or a stage
// named on the command line, frames, and the exit on a quit request.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

struct Program {
    tst::TempDir dir;
    std::string exe;
    Program(const char* program, char country) : exe(program) {
        EXPECT_TRUE(tst::placeSynthCartridge(dir.file("data"), country));
    }
    // Stepped by frame (tst::runStepped) unless `realTime`.
    tst::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env,
                           bool realTime = false) {
        // The stage heap as the tokens give it: the video settings' room-pool scale stays 1.
        env.emplace("QF_ROOMPOOL", "1");
        return realTime ? tst::runIn(dir.path(), exe, std::move(args), std::move(env))
                        : tst::runSteppedIn(dir.path(), exe, std::move(args), std::move(env));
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
        auto r = p.run({}, {{"QF_QUITFRAME", "12"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        tst::expectInOrder(r.err,
                           {
                               "[INFO ] Quillfern Vex PC port starting (" + std::string(c.region),
                               // Input first: the controller start-up adds to SDL's hint list,
                               // which the audio thread reads unlocked.
                               "[INFO ] input: ready", "[INFO ] audioInit: opened SDL audio device",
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
    auto r = p.run({"-level_09", "-hard2"}, {{"QF_QUITFRAME", "5"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Row 9 of the memory-token table: "-ma150", a heap of 150 KiB.
    EXPECT_NE(r.err.find("[INFO ] boss: stage 9 loaded (1 player(s), difficulty 2, heap 153600 bytes)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("boss: stage 90"), std::string::npos);
}

TEST(BossProgram, OversizedHeapTokenIsCutToTheStageBank) {
    // With a "-m" token of its own the command line keeps its tokens. KiB times 1,024 is worked
    // in 64 bits: the tokens that wrap a 32-bit product (to 0 and to 1,024) or a 32-bit
    // token are as oversized as they look.
    const struct {
        const char* token;
        const char* bytes;
    } cases[] = {
        {"-ma99999", "102398976"},
        {"-ma4194304", "4294967296"},
        {"-ma4194305", "4294968320"},
        {"-ma4294967297", "4398046512128"},
    };
    Program programs[std::size(cases)] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn},
                                          {TAMRO_SYNTH_JPN_EXE, tst::kCartJpn},
                                          {TAMRO_SYNTH_JPN_EXE, tst::kCartJpn},
                                          {TAMRO_SYNTH_JPN_EXE, tst::kCartJpn}};
    std::vector<std::function<tst::ProcessResult()>> jobs;
    for (size_t i = 0; i < std::size(cases); i++) {
        jobs.push_back([&p = programs[i], token = cases[i].token] {
            return p.run({"-level_09", token}, {{"QF_QUITFRAME", "3"}});
        });
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(jobs);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].token);
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << r.err;
        tst::expectInOrder(r.err, {"[WARN ] boss: stage 9: heap of " + std::string(cases[i].bytes) +
                                       " bytes does not fit the stage bank",
                                   "boss: stage 9 loaded"});
    }
}

// The lines of the fixed counter: its seed and one line per frame with the ticks it covered.
std::vector<std::string> determTraceLines(const std::string& err) {
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = err.find("DETERMTRACE ", at)) != std::string::npos) {
        const size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end - at));
        at = end;
    }
    return lines;
}

TEST(BossProgram, DeterministicRunsRepeatTickForTick) {
    constexpr int kFrames = 60;
    Program programs[2] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn}, {TAMRO_SYNTH_JPN_EXE, tst::kCartJpn}};
    std::vector<std::function<tst::ProcessResult()>> jobs;
    for (Program& p : programs) {
        jobs.push_back([&p] {
            return p.run({"-level_09"},
                         {{"QF_DETERM_TRACE", "1"}, {"QF_QUITFRAME", std::to_string(kFrames)}});
        });
    }
    // Side by side, the two runs also compete for the machine, each in its own way.
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(jobs);
    std::vector<std::string> runs[2];
    for (size_t i = 0; i < 2; i++) {
        ASSERT_EQ(results[i].exitCode, 0) << results[i].err;
        runs[i] = determTraceLines(results[i].err);
    }
    // Every frame drawn was started first, each with its own line after the seed and the
    // stage load's; the frames begun after the last one drawn may differ.
    for (auto& lines : runs) {
        ASSERT_GE(lines.size(), static_cast<size_t>(kFrames + 2));
        lines.resize(kFrames + 2);
    }
    EXPECT_EQ(runs[0].front(), "DETERMTRACE seq=0 ticks=775875 event=seed");
    EXPECT_EQ(runs[0][1], "DETERMTRACE seq=1 ticks=1551750 event=advance frameTicks=1");
    EXPECT_EQ(runs[0], runs[1]);
}

// The frame-rate line is one of the wall clock's seconds: the real-time path, checked only in
// what a loaded machine cannot move (a slow one makes the 90 frames take longer, not shorter).
TEST(BossProgram, RealTimeDiagnosticSwitchesPrintTheirLines) {
    // Real-time frames: 90 of them take a second and a half, so the once-a-second lines come.
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    auto r = p.run({"-level_09"},
                   {{"QF_D193", "1"}, {"QF_D235", "1"}, {"QF_D250", "1"}, {"QF_QUITFRAME", "90"}}, true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The first stage load finds the texture cache empty.
    EXPECT_NE(r.err.find("D235: stage=9 texcache entries purged at load=0\n"), std::string::npos) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.err, m,
        std::regex(R"(\[D193\] wall=(\d+\.\d{3})s render=(\d+) sim=(\d+) clamped=(\d+) maxraw=(\d+)\n)")))
        << r.err;
    EXPECT_GE(std::stod(m[1]), 1.0);
    EXPECT_GE(std::stoi(m[3]), std::stoi(m[2])) << "every frame covers at least one tick";
    EXPECT_LE(std::stoi(m[4]), std::stoi(m[2]));
    EXPECT_GE(std::stoi(m[5]), 1);
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\[D250\] lvlRender avg=\d+us n=[1-9]\d*\n)")))
        << r.err;
}

TEST(BossProgram, StopTokenKeepsTheGameFromRunning) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    // The game thread stops before the scheduler exists, so no frame ever comes: the run is
    // ended where the boot thread says it stops. Were the token passed over, the first frame
    // would end the run by itself.
    tst::ProcessOptions opt;
    opt.cwd = p.dir.path();
    opt.setEnv = {{"QF_QUITFRAME", "1"}, {"QF_ROOMPOOL", "1"}};
    opt.killAtText = "the game does not run";
    auto r = tst::runStepped({p.exe, "-d"}, opt);
    EXPECT_EQ(r.signal, SIGKILL) << r.err;
    tst::expectInOrder(r.err, {"starting game", "boot: the stop token (-d) is given: the game does not run"});
    EXPECT_EQ(r.err.find("boss: stage"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("quit requested"), std::string::npos) << r.err;
}

} // namespace
