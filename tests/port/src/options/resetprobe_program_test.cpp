// The section-reset probe in both programs on a synthetic cartridge: in the front end every
// section is reset and checked on the first profile of a fresh save, the second left alone; in a mission the
// resets queue their commands and the saved volumes read full afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

struct Program {
    const char* exe;
    char country;
};
const Program kPrograms[] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn}, {TAMRO_SYNTH_PAL_EXE, tst::kCartPal}};

tst::ProcessResult run(const Program& p, const tst::TempDir& dir, std::vector<std::string> args,
                       const char* quit) {
    tst::ProcessOptions opt;
    opt.cwd = dir.path();
    opt.setEnv = {{"QF_DETERM", "1"}, {"QF_QUITFRAME", quit}, {"QF_WSPROBE_RESET", "1"}};
    opt.timeoutSeconds = 120;
    args.insert(args.begin(), p.exe);
    return tst::runProcess(args, opt);
}

TEST(ResetProbeProgram, FrontEndResetsAndChecksEverySection) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    for (const Program& p : kPrograms) {
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), p.country));
        const auto r = run(p, dir, {}, "400");
        EXPECT_EQ(r.exitCode, 0) << p.exe << "\n" << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: front prepare start (active folder 0, 6 sections)"),
                  std::string::npos)
            << r.err;
        for (const char* s : {"VIDEO", "AUDIO", "MOUSE", "CONTROLLER", "KEY BINDINGS", "GAME"}) {
            EXPECT_NE(r.err.find(std::string("wsresetprobe: section '") + s + "' verified, failures=0"),
                      std::string::npos)
                << s << "\n"
                << r.err;
        }
        // A fresh save holds two valid folders; the second must come through untouched.
        EXPECT_NE(r.err.find("wsresetprobe: other-folder snapshot done (folder 1)"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: file 1 unchanged (scope isolation)"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("__Resolution changed"), std::string::npos) << r.err;
    }
}

TEST(ResetProbeProgram, MissionQueuesTheResetsAndTheSavedVolumesReadFull) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    for (const Program& p : kPrograms) {
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), p.country));
        const auto r = run(p, dir, {"-level_09"}, "400");
        EXPECT_EQ(r.exitCode, 0) << p.exe << "\n" << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: stage dispatch: "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no command was queued"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: stage: section 'AUDIO' verified, failures=0"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: stage: saved bytes OK (music/sfx = 0xFF)"), std::string::npos)
            << r.err;
    }
}

} // namespace
