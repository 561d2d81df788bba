// Both programs left idle from the start on the synthetic cartridge: the title sequence runs
// into the short cast, whose first character (the synthetic costume under any of the row's
// body substitutions) stands filmed with its three lines of names beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "assets_synth/synth_chr.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr auto& kPrograms = tst::kSynthPrograms;
constexpr size_t kRuns = std::size(tst::kSynthPrograms);

// Frames at which the first character stands faded in, its names beside it: the title
// sequence and the cast's hold are timed in each program's own ticks.
int castFrame(const tst::SynthProgram& p) {
    return p.country == 'P' ? 1840 : 2000;
}

// `quitAt` 0: a screenshot at castFrame and the end two frames later.
std::vector<tst::ProcessResult> run(tst::TempDir (&dirs)[kRuns], int quitAt = 0) {
    std::vector<std::function<tst::ProcessResult()>> runs;
    for (size_t i = 0; i < kRuns; i++) {
        const tst::SynthProgram& p = kPrograms[i];
        const std::string data = dirs[i].file("data");
        std::filesystem::create_directories(data);
        std::string err;
        const bool ready = tst::mkcartMain({"--synth", "--region", p.country == 'P' ? "pal" : "jpn",
                                            "--sidecars", data, data + "/tamro." + p.region + ".z64"},
                                           err) == 0;
        tst::ProcessOptions opt;
        opt.cwd = dirs[i].path();
        opt.timeoutSeconds = 240;
        opt.setEnv = {{"QF_DETERM", "1"},
                      {"QF_WINRECT", "0,0,320,240"},
                      {"QF_SHOTFRAME", std::to_string(castFrame(p))},
                      {"QF_QUITFRAME", std::to_string(quitAt > 0 ? quitAt : castFrame(p) + 2)}};
        const std::vector<std::string> argv = {p.exe};
        runs.push_back([ready, argv, opt] {
            if (!ready) {
                tst::ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return tst::runProcess(argv, opt);
        });
    }
    return tst::runConcurrently(runs);
}

std::string pixels(const tst::TempDir& dir, const std::string& keepAs) {
    if (const char* keep = std::getenv("TAMRO_KEEP_SHOTS")) {
        tst::runProcess({"/bin/cp", dir.file("screenshots/shot_000.png"), std::string(keep) + "/" + keepAs},
                        {});
    }
    auto px = tst::runProcess(
        {"/usr/bin/convert", dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
    return px.exitCode == 0 && px.out.size() == static_cast<size_t>(kW * kH * 3) ? px.out : std::string();
}

// Pixels of the character's flat costume colour, and white text pixels right of x 180.
struct Seen {
    int costume = 0, text = 0;
};
Seen look(const std::string& rgb) {
    Seen s;
    const unsigned char* c = synth::kSynthCostumeColour;
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
            const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                      b = static_cast<unsigned char>(rgb[at + 2]);
            s.costume += std::abs(r - c[0]) < 40 && std::abs(g - c[1]) < 40 && std::abs(b - c[2]) < 40;
            s.text += x > 180 && r > 200 && g > 200 && b > 200;
        }
    }
    return s;
}

TEST(CastProgram, TheIdleTitleRunsIntoTheShortCast) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    tst::TempDir dirs[kRuns];
    const auto r = run(dirs);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(r[i].exitCode, 0) << r[i].err;
        const std::string px = pixels(dirs[i], std::string(kPrograms[i].region) + "_cast.png");
        ASSERT_FALSE(px.empty()) << r[i].err;
        const Seen seen = look(px);
        EXPECT_GT(seen.costume, 1000) << "the first character's body";
        EXPECT_GT(seen.text, 300) << "its three lines of names";
    }
}

TEST(CastProgram, TheShortCastEndsByAskingForADemo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    // Rows 1 to 8 (the four locked rows after them are passed over), each held about three
    // seconds: the table ends well before frame 3,800 in both programs.
    tst::TempDir dirs[kRuns];
    const auto r = run(dirs, 3800);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(r[i].exitCode, 0) << r[i].err;
        // A demo is picked from the table: its stage loads, or the demo code says why none can
        // play (the synthetic cartridge holds one demo, at the table's first address).
        const std::string& err = r[i].err;
        const bool asked =
            err.find("demo: no demo is available") != std::string::npos ||
            err.find("demo at 0x") != std::string::npos ||
            err.find("boss: stage", err.find("boss: stage 90 loaded") + 1) != std::string::npos;
        EXPECT_TRUE(asked) << r[i].err;
    }
}

} // namespace
