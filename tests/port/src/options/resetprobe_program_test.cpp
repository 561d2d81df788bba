// The section-reset probe in both programs on a synthetic cartridge: in the front end every
// section is reset and checked on the first profile of a fresh save, the second left alone; in a mission the
// resets queue their commands and the saved volumes read full afterwards.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

// Both synthetic programs side by side with the probe on, each from a folder of its own. The
// probe counts the fixed-tick mode's retraces, made on demand far faster than frames: it has
// done its work within the first few frames, well before `quit`.
std::vector<tst::ProcessResult> runBoth(const std::vector<std::string>& args, const char* quit) {
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    return tst::runSynthPrograms(dirs, args, {{"QF_QUITFRAME", quit}, {"QF_WSPROBE_RESET", "1"}});
}

TEST(ResetProbeProgram, FrontEndResetsAndChecksEverySection) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::vector<tst::ProcessResult> results = runBoth({}, "120");
    for (size_t i = 0; i < results.size(); i++) {
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << tst::kSynthPrograms[i].exe << "\n" << r.err;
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
    const std::vector<tst::ProcessResult> results = runBoth({"-level_09"}, "120");
    for (size_t i = 0; i < results.size(); i++) {
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << tst::kSynthPrograms[i].exe << "\n" << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: stage dispatch: "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no command was queued"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: stage: section 'AUDIO' verified, failures=0"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("wsresetprobe: stage: saved bytes OK (music/sfx = 0xFF)"), std::string::npos)
            << r.err;
    }
}

} // namespace
