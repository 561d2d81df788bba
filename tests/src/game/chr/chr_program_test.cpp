// Both synthetic programs start stage 9 with its guard: guard 1 spawns on pad 2, is drawn (its
// orange slab shows in a screenshot, and not in one taken with "-nochr" after the stage alone,
// whose frame differs), and runs list 1025,
// whose ordered animation puts it in the animation action.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

// The stage alone, as a player names it: the boot takes its memory sizes from the stage's row
// and keeps "-nochr" beside them.
const std::vector<std::string> kStageArgs = {"-level_09"};

// Pixels of the kit's slab colour (230, 120, 20), give or take the fog and the driver.
int slabPixels(const std::string& rgb) {
    int n = 0;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const int r = static_cast<unsigned char>(rgb[at]);
        const int g = static_cast<unsigned char>(rgb[at + 1]);
        const int b = static_cast<unsigned char>(rgb[at + 2]);
        n += (r > 180 && g > 80 && g < 160 && b < 60) ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(ChrProgram, StageNinesGuardSpawnsIsDrawnAndRunsItsList) {
    const auto& programs = tst::kSynthPrograms;
    constexpr size_t kRuns = 2 * std::size(programs);
    tst::TempDir dirs[kRuns];
    std::vector<std::function<tst::ProcessResult()>> runs;
    for (size_t i = 0; i < kRuns; i++) {
        const tst::SynthProgram& p = programs[i / 2];
        const bool nochr = i % 2 == 1;
        const std::string data = dirs[i].file("data");
        std::string err;
        ASSERT_EQ(tst::mkcartMain({"--synth", "--region", p.country == 'P' ? "pal" : "jpn", "--sidecars",
                                   data, data + "/tamro." + p.region + ".z64"},
                                  err),
                  0)
            << err;
        std::vector<std::string> argv = {p.exe};
        argv.insert(argv.end(), kStageArgs.begin(), kStageArgs.end());
        if (nochr) {
            argv.push_back("-nochr");
        }
        tst::ProcessOptions opt;
        opt.cwd = dirs[i].path();
        opt.setEnv = {
            {"QF_D193A", "1"}, {"QF_WINRECT", "0,0,320,240"}, {"QF_SHOTFRAME", "90"}, {"QF_QUITFRAME", "94"}};
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        runs.push_back([argv, opt] { return tst::runStepped(argv, opt); });
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(runs);
    std::string shots[kRuns];
    for (size_t i = 0; i < kRuns; i++) {
        const bool nochr = i % 2 == 1;
        SCOPED_TRACE(testing::Message() << programs[i / 2].region << (nochr ? " -nochr" : ""));
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("chr: guard"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[D193A] chr=1 act=3 ") != std::string::npos, !nochr) << r.err;
        auto px = tst::runProcess(
            {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
        ASSERT_EQ(px.out.size(), static_cast<size_t>(kW * kH * 3));
        if (nochr) {
            EXPECT_EQ(slabPixels(px.out), 0);
            EXPECT_NE(px.out, shots[i - 1]) << "the frame without the guard differs from the one with it";
        } else {
            EXPECT_GT(slabPixels(px.out), 400) << "the guard stands in view, right of the doorway";
        }
        shots[i] = px.out;
    }
}
