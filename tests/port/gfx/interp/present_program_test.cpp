// Both synthetic programs with interpolation on and a renderer made slow on purpose
// (QF_SYNTH_PASSDELAY): whatever the pass time, every frame the game draws is shown, so the
// images shown are at least those of the plain path over the same frames. Each image shown is
// dumped (QF_PCDUMP with presents), so the dump files count them.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>

#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

size_t filesIn(const std::string& dir) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        n++;
    }
    return n;
}

// The images both programs showed over 60 frames at a frame cap (0: the plain path) with each
// image taking `delayUs` longer to draw.
std::vector<size_t> imagesShown(int fpsCap, int delayUs, std::vector<tst::ProcessResult>* results) {
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const tst::SynthPrepare prepare = [fpsCap](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country) &&
               tst::writeFile(data + "/tamro.ini",
                              "[Video]\nVSync = 0\nFpsCap = " + std::to_string(fpsCap) + "\n");
    };
    *results = tst::runSynthPrograms(dirs, {"-level_09"},
                                     {{"QF_WINRECT", "0,0,160,120"},
                                      {"QF_INTERP_FORCE", "1"},
                                      {"QF_SYNTH_PASSDELAY", std::to_string(delayUs)},
                                      {"QF_PCDUMP", "1-100000"},
                                      {"QF_PCDUMP_PRESENTS", "1"},
                                      {"QF_QUITFRAME", "60"}},
                                     240, prepare, tst::SynthClock::RealTime);
    std::vector<size_t> shown;
    for (tst::TempDir& d : dirs) {
        shown.push_back(filesIn(d.file("ppm")));
    }
    return shown;
}

// Passes of a quarter of a tick (two fit it) and of a whole tick (one fits: drawn the plain
// way). The wall clock decides how many in-between images come on top; it cannot take the
// frames' own images away.
TEST(PresentProgram, RealTimeSlowPassesShowAtLeastThePlainPathsImages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "seconds of frames under the sanitizers: the plain build runs it";
#endif
    std::vector<tst::ProcessResult> plainRuns;
    const std::vector<size_t> plain = imagesShown(0, 4000, &plainRuns);
    for (size_t i = 0; i < plain.size(); i++) {
        ASSERT_EQ(plainRuns[i].exitCode, 0) << plainRuns[i].err;
        EXPECT_GE(plain[i], 55u) << "a plain frame is dumped at each swap: " << plainRuns[i].err;
    }
    for (const int delayUs : {4000, 20000}) {
        std::vector<tst::ProcessResult> runs;
        const std::vector<size_t> shown = imagesShown(240, delayUs, &runs);
        for (size_t i = 0; i < shown.size(); i++) {
            SCOPED_TRACE(std::string(tst::kSynthPrograms[i].region) + " delay " + std::to_string(delayUs));
            ASSERT_EQ(runs[i].exitCode, 0) << runs[i].err;
            EXPECT_NE(runs[i].err.find("video: frame interpolation on: 240 fps presents"), std::string::npos)
                << runs[i].err;
            // The queue may still hold the last frame's images when the quit frame ends the run.
            EXPECT_GE(shown[i] + 2, plain[i]) << runs[i].err;
        }
    }
}

} // namespace
