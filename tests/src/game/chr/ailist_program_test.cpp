// Both programs on a synthetic cartridge whose stage 9 setup carries a background list that
// never yields: each tick's run is cut, the cut is logged once, and the stage plays on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "cartridge.h"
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
