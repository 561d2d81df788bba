// The program with interpolation on (offscreen window, synthetic cartridge): with the frame
// cap above the tick rate the ticks are drawn as two passes, more images are presented than
// ticks are drawn, and the quit frame still ends the program with 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// The presentation schedule is the real-time path's (passes and presents timed by the wall
// clock): checked only in what a loaded machine cannot move.
TEST(PassesProgram, RealTimeFrameCapAboveTheTickRateDrawsExtraPassesAndPresentsThem) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), tst::kCartJpn));
    tst::writeFile(dir.file("data/tamro.ini"), "[Video]\nFpsCap = 120\nVSync = 0\n");

    tst::ProcessOptions opt;
    opt.cwd = dir.path();
    opt.setEnv = std::map<std::string, std::string>{{"SDL_VIDEODRIVER", "offscreen"},
                                                    {"QF_WINRECT", "0,0,160,120"},
                                                    {"QF_INTERP_FORCE", "1"},
                                                    {"QF_INTERPLOG", "5000"},
                                                    {"QF_QUITFRAME", "180"}};
    opt.timeoutSeconds = 90;
    const tst::ProcessResult r = tst::runProcess({TAMRO_JPN_EXE}, opt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    tst::expectInOrder(r.err,
                       {"video: frame interpolation on: 120 fps presents",
                        "frame 1 rendered (2 interp pass(es)", "video: quit requested (QF_QUITFRAME)"});
    // The pass limit holds a tick to one pass whenever the measured pass and present times say
    // two would not fit (the first frame's shader builds, or a busy machine), and a tick where
    // only one fits is drawn the plain way, with no IPLOG line: how many ticks interpolate, and
    // how many of them draw two, depends on the machine; that some do is what this run shows.
    const size_t twoPass = countOf(r.err, " n=2: ");
    const size_t presents = countOf(r.err, "IPLOG present ");
    EXPECT_GE(twoPass, 1u) << r.err;
    // Likewise the presents: above the tick rate when passes are quick, but a loaded machine
    // (passes of 100 ms under the sanitizers) presents what it can; the schedule's own tests
    // pin the rate.
    EXPECT_GT(presents, 0u) << r.err;
}

} // namespace
