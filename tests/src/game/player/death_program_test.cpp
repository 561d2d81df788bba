// Both synthetic programs on stage 9 with one player killed by a scripted hit at frame 60 and no
// input at all: the death camera makes its three passes by itself (each ends when the body's
// death animation has played) and the stage goes back to the title well before frame 900.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

TEST(DeathProgram, TheDeathCameraEndsByItselfAndTheTitleFollows) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
        dirs, {"-level_09"}, {{"QF_DAMAGESCRIPT", "60:0:2"}, {"QF_D160", "1"}, {"QF_QUITFRAME", "900"}});
    for (size_t i = 0; i < results.size(); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        // The guard's and the bodies' animations read inside their data: no refusal is logged.
        EXPECT_EQ(r.err.find("[ERROR] anim"), std::string::npos) << r.err;
        const std::string five = "D160: tolvviewSetCameraMode(5)", six = "D160: tolvviewSetCameraMode(6)";
        // Death, three passes of the death camera (each shows the body's death to its end and
        // fades out), then the title stage.
        tst::expectInOrder(r.err, {"QF_DAMAGESCRIPT: frame", ", dead", five, six, five, six, five, six,
                                   "boss: stage 90 loaded"});
        EXPECT_EQ(tst::occurrences(r.err, five), 3u) << "three passes at most";
        EXPECT_EQ(tst::occurrences(r.err, "boss: stage 90 loaded"), 1u);
    }
}

} // namespace
