// Both programs on a synthetic cartridge whose stage 9 setup carries a background list that
// never yields: each tick's run is cut, the cut is logged once, and the stage plays on. A guard
// whose list loops on a give plays on as long without using up the stage bank, and the log
// counts its cut runs every ten seconds of play.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "assets_synth/synth_prop.h"
#include "cartridge.h"
#include "guard_list_run.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

struct Program {
    const char* exe;
    const char* region;
    const char* mkcartRegion;
};

const Program kPrograms[] = {{TAMRO_SYNTH_JPN_EXE, "jpn-final", "jpn"},
                             {TAMRO_SYNTH_PAL_EXE, "pal-final", "pal"}};

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

} // namespace

TEST(AiListProgram, BackgroundRunnerThatNeverYieldsIsCutAndLoggedOnceWhileTheStagePlaysOn) {
    // Label 9, then label 1 and a jump back to it for ever: runs alternate between offsets 2
    // and 4 from the second command on, so the 10,000th command leaves the run at offset 4.
    const std::vector<u8> list = tst::aiAsm({{AI_Label, 9}, {AI_Label, 1}, {AI_GotoFirst, 1}});
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.region);
        tst::TempDir dir;
        const std::string data = dir.file("data");
        std::filesystem::create_directories(data);
        ASSERT_TRUE(tst::writeFile(dir.file("runner.ai"), std::string(list.begin(), list.end())));
        std::string err;
        ASSERT_EQ(tst::mkcartMain({"--synth", "--region", p.mkcartRegion, "--ailist",
                                   "5000=" + dir.file("runner.ai"), data + "/tamro." + p.region + ".z64"},
                                  err),
                  0)
            << err;
        ASSERT_TRUE(tst::writeEmptySidecars(data, p.region));

        auto r = tst::runSteppedIn(dir.path(), p.exe, {"-level_09"}, {{"QF_QUITFRAME", "10"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("boss: stage 9 loaded"), std::string::npos) << r.err;
        EXPECT_EQ(countOf(r.err, "ai: list 5000: no yield after 10000 commands (offset 4), run ended\n"), 1u)
            << r.err;
        EXPECT_EQ(countOf(r.err, "ai: list "), 1u) << "one line per list and stage\n" << r.err;
        EXPECT_NE(r.err.find("video: quit requested (QF_QUITFRAME)"), std::string::npos) << r.err;
    }
}

TEST(AiListProgram, AGuardListThatLoopsOnAGivePlaysOnAndItsCutRunsAreCounted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    constexpr u8 kTryGiveMeItem = 191, kMissing = 0x55;
    constexpr s32 kHandgunItem = 6;
    // The try jumps to a label the list lacks, which starts it again; a try that fails goes on to
    // the jump back, which does the same. So each run is cut at 10,000 commands: the first 64
    // tries are carried out and every later try is refused, each refusal two commands. A give of
    // the handgun succeeds (64 commands, then (10,000 - 64) / 2 = 4,968 refusals); a give of a
    // model row without a file fails ((10,000 - 2 x 64) / 2 = 4,936 refusals).
    struct Case {
        const char* what;
        s32 model;
        s32 refusedPerRun;
    };
    const Case cases[] = {{"every give succeeds", synth::kSynthHandgunModel, 4968},
                          {"every give fails", 0, 4936}};
    // With neither the bound on a run's creations nor the reuse of the instances a give hands
    // back, the handgun's case ends near frame 700 on a used-up bank ("memp OOM"); this runs
    // well past that.
    constexpr int kFrames = 1400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> list = tst::aiAsm({{kTryGiveMeItem},
                                                 tst::be16(c.model),
                                                 {static_cast<u8>(kHandgunItem)},
                                                 tst::be32(0),
                                                 {kMissing},
                                                 {AI_GotoFirst, kMissing},
                                                 {AI_EndList}});
        const std::vector<tst::ProcessResult> results = tst::runGuardList(list, kFrames);
        ASSERT_EQ(results.size(), std::size(tst::kSynthPrograms));
        for (size_t i = 0; i < results.size(); i++) {
            const tst::SynthProgram& p = tst::kSynthPrograms[i];
            SCOPED_TRACE(p.region);
            const tst::ProcessResult& r = results[i];
            ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
            EXPECT_EQ(r.err.find("memp OOM"), std::string::npos);
            EXPECT_NE(r.err.find("video: quit requested (QF_QUITFRAME)"), std::string::npos);
            EXPECT_EQ(countOf(r.err, "ai: list 1025: no yield after 10000 commands (offset 0), run ended\n"),
                      1u)
                << "one line per list and stage";
            // Ten seconds of play: 600 ticks at 60 a second, 500 at 50.
            const std::string head =
                std::string("[NOTE ] ai: in ") + (p.country == 'P' ? "500" : "600") + " ticks of play, ";
            const size_t at = r.err.find(head);
            ASSERT_NE(at, std::string::npos) << "the ten-second count";
            int cut = 0, commands = 0, refused = 0;
            ASSERT_EQ(std::sscanf(r.err.c_str() + at + head.size(),
                                  "%d runs cut after %d commands, %d creating commands refused", &cut,
                                  &commands, &refused),
                      3)
                << r.err.substr(at, 200);
            EXPECT_GT(cut, 0);
            EXPECT_EQ(commands, 10000);
            EXPECT_EQ(refused, cut * c.refusedPerRun) << r.err.substr(at, 200);
            EXPECT_GE(countOf(r.err, "[NOTE ] ai: in "), 2u) << "a line every ten seconds of play";
        }
    }
}
