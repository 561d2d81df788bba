// Both synthetic programs through the title sequence and the attract demo. Without
// "Game.SkipIntro" a start runs the legal screen, the two logos (the developer logo's sound)
// and the eye intro, whose sight shows the synthetic backdrop's bands, then the title logo. The demo at the
// table's first row (stage 9, the stick held forward) walks the player, fades out at its end and returns to
// the legal screen; a key during it ends it early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "synth_title.h"
#include "tempdir.h"

namespace {

constexpr size_t kRuns = std::size(tst::kSynthPrograms);
constexpr int kDemoFrames = 300;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The data folder of both program runs: the synthetic cartridge with its sidecars, the stick's
// y walking, and `demo` in place of the kit's demo.
tst::SynthPrepare withDemo(const std::string& demo) {
    return [demo](const std::string& data, const tst::SynthProgram& p) {
        const std::string image = data + "/tamro." + p.region + ".z64";
        std::filesystem::create_directories(data);
        std::string err, bytes;
        if (tst::mkcartMain(
                {"--synth", "--region", p.country == 'P' ? "pal" : "jpn", "--sidecars", data, image}, err) !=
                0 ||
            !tst::readWhole(image, bytes)) {
            return false;
        }
        bytes.replace(tst::synthTitleAddresses(p.country).demo - tst::kCartBase, demo.size(), demo);
        return tst::writeFile(image, bytes) &&
               tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
    };
}

std::vector<tst::ProcessResult> runDemo(tst::TempDir (&dirs)[kRuns], const std::string& demo,
                                        std::map<std::string, std::string> env, int quitFrame) {
    env.insert({{"QF_DETERM", "1"},
                {"QF_STARTDEMO", "0"},
                {"QF_D1057PROBE", "1"},
                {"QF_QUITFRAME", std::to_string(quitFrame)}});
    return tst::runSynthPrograms(dirs, {}, env, 240, withDemo(demo));
}

// Where a stage's load stands in a run's log.
size_t stageLoaded(const std::string& err, int stage, size_t from = 0) {
    return err.find("boss: stage " + std::to_string(stage) + " loaded", from);
}

// The frame at which the title stage came back after stage 9, -1 when it did not.
int titleFrameAfterStage9(const std::string& err) {
    const size_t at = err.find("STAGE 90 at frame ", err.find("STAGE 9 at frame "));
    return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + 18);
}

// A first run takes each block's random byte from the play (the demo's input alone decides
// it); the demo made with them plays through without drifting.
class DemoProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (kSanitized) {
            GTEST_SKIP() << "two program runs of a stage each: plain build only";
        }
        tst::TempDir dirs[kRuns];
        const std::vector<tst::ProcessResult> traced =
            runDemo(dirs, tst::synthDemoBytes({.frames = kDemoFrames}), {{"QF_DEMOTRACE", "1"}}, 500);
        for (size_t i = 0; i < kRuns; i++) {
            ASSERT_EQ(traced[i].exitCode, 0) << traced[i].err;
            bytes_[i] = tst::synthDemoTracedBytes(traced[i].err);
            // The fade-out starts 60 ticks before the recorded end and ends the stage about as
            // many frames later: the blocks read until then.
            ASSERT_GE(bytes_[i].size(), static_cast<size_t>(kDemoFrames - 60)) << traced[i].err;
        }
    }
    // Each program's own bytes: their plays draw numbers at their own ticks.
    std::vector<tst::ProcessResult> play(tst::TempDir (&dirs)[kRuns], std::map<std::string, std::string> env,
                                         int quitFrame) {
        for (size_t i = 0; i < kRuns; i++) {
            tst::SynthDemo d{.frames = kDemoFrames};
            d.randomBytes = bytes_[i];
            demos_[i] = tst::synthDemoBytes(d);
        }
        std::map<std::string, std::string> all = env;
        all.insert({{"QF_DETERM", "1"},
                    {"QF_STARTDEMO", "0"},
                    {"QF_D1057PROBE", "1"},
                    {"QF_QUITFRAME", std::to_string(quitFrame)}});
        const tst::SynthPrepare prepare = [this](const std::string& data, const tst::SynthProgram& p) {
            return withDemo(demos_[p.country == 'P' ? 1 : 0])(data, p);
        };
        return tst::runSynthPrograms(dirs, {}, all, 240, prepare);
    }
    std::vector<uint8_t> bytes_[kRuns];
    std::string demos_[kRuns];
};

TEST_F(DemoProgram, TheDemoWalksThePlayerFadesOutAtItsEndAndReturnsToTheLegalScreen) {
    tst::TempDir dirs[kRuns];
    const std::vector<tst::ProcessResult> results = play(dirs, {}, 500);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("QF_STARTDEMO: row=0"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("the demo ends"), std::string::npos) << "no drift, no damaged block\n" << r.err;
        const size_t stage = stageLoaded(r.err, 9);
        ASSERT_NE(stage, std::string::npos) << r.err;
        const size_t title = stageLoaded(r.err, 90, stage);
        ASSERT_NE(title, std::string::npos) << "back on the title stage after the demo\n" << r.err;
        // The stick held forward walks the player: the probe's positions move.
        const std::vector<tst::ProbePos> pos = tst::probePositions(r.err.substr(stage, title - stage));
        ASSERT_GE(pos.size(), 2u) << r.err;
        const float moved = std::abs(pos.back().z - pos.front().z) + std::abs(pos.back().x - pos.front().x);
        EXPECT_GT(moved, 50.0f) << r.err;
        // The fade-out starts 60 ticks before the recorded 300 and takes about as many frames.
        EXPECT_GT(titleFrameAfterStage9(r.err), kDemoFrames - 30) << r.err;
    }
}

TEST_F(DemoProgram, AKeyOnTheFirstControllerEndsTheDemoEarly) {
    tst::TempDir dirs[kRuns];
    // The title stage must be back before kDemoFrames - 100: quitting soon after shows it.
    const std::vector<tst::ProcessResult> results =
        play(dirs, {{"QF_INPUTSCRIPT", "60:A"}}, kDemoFrames - 80);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("the demo ends"), std::string::npos) << r.err;
        const int back = titleFrameAfterStage9(r.err);
        EXPECT_GT(back, 60) << r.err;
        EXPECT_LT(back, kDemoFrames - 100) << "faded out from the key on\n" << r.err;
    }
}

// ---- the intro ----

constexpr int kW = 320, kH = 240;

// The red of the screenshot's pixel at column x of the row showing the frame's line `line`
// (the pages are 330 lines high).
int redAtLine(const std::string& rgb, int x, int line) {
    const int y = line * kH / 330;
    return static_cast<unsigned char>(rgb[3 * (static_cast<size_t>(y) * kW + x)]);
}

// Pixels near the folder covers' (200, 170, 90).
int tanPixels(const std::string& rgb) {
    int n = 0;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                  b = static_cast<unsigned char>(rgb[at + 2]);
        n += r > 160 && r < 240 && g > 130 && g < 210 && b > 50 && b < 130;
    }
    return n;
}

// A fresh start without "Game.SkipIntro": the legal screen, the publisher logo and the
// developer logo (its sound) lead to the eye intro, whose sight at frame 1450 (both programs)
// shows the backdrop beside the sight: the black bands black, the white ones lit by the
// gradient, lighter further down. Keys skip the publisher logo, the developer logo and the eye
// intro; a key during the logos is noted, so the title logo leads to the file select.
TEST(TitleProgram, AStartRunsTheLogosAndTheEyeIntroToTheTitle) {
    if (kSanitized) {
        GTEST_SKIP() << "1,500 frames of the title sequence: plain build only";
    }
    constexpr int kSightFrame = 1450;
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        std::filesystem::create_directories(data);
        std::string err;
        return tst::mkcartMain({"--synth", "--audio", "--region", p.country == 'P' ? "pal" : "jpn",
                                "--sidecars", data, data + "/tamro." + p.region + ".z64"},
                               err) == 0;
    };
    // Every folder readied in this process first, one after the other; the runs then go side
    // by side.
    tst::TempDir sight[kRuns], after[kRuns];
    for (size_t i = 0; i < kRuns; i++) {
        ASSERT_TRUE(prepare(sight[i].file("data"), tst::kSynthPrograms[i]));
        ASSERT_TRUE(prepare(after[i].file("data"), tst::kSynthPrograms[i]));
    }
    const tst::SynthPrepare ready = [](const std::string&, const tst::SynthProgram&) { return true; };
    std::vector<std::function<std::vector<tst::ProcessResult>()>> both = {
        [&] {
            return tst::runSynthPrograms(sight, {},
                                         {{"QF_DETERM", "1"},
                                          {"QF_WINRECT", "0,0,320,240"},
                                          {"QF_AUDIOTRACE", "1"},
                                          {"QF_SHOTFRAME", std::to_string(kSightFrame)},
                                          {"QF_QUITFRAME", std::to_string(kSightFrame + 2)}},
                                         240, ready);
        },
        [&] {
            return tst::runSynthPrograms(after, {},
                                         {{"QF_DETERM", "1"},
                                          {"QF_WINRECT", "0,0,320,240"},
                                          {"QF_INPUTSCRIPT", "300:A;360:A;420:A"},
                                          {"QF_SHOTFRAME", "800"},
                                          {"QF_QUITFRAME", "802"}},
                                         240, ready);
        }};
    auto afterRuns = std::async(std::launch::async, both[1]);
    const std::vector<tst::ProcessResult> results[2] = {both[0](), afterRuns.get()};
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = results[0][i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string trace;
        ASSERT_TRUE(tst::readWhole(sight[i].file("audiotrace.log"), trace));
        const std::vector<int> effects = tst::playedEffects(trace);
        EXPECT_NE(std::find(effects.begin(), effects.end(), 258), effects.end())
            << "the developer logo's sound";
        // The figure fitted the front end's buffer and found its walk among the animation
        // table's records: the eye intro said nothing of either.
        EXPECT_EQ(r.err.find("eye intro: "), std::string::npos) << r.err;

        const std::string rgb = tst::shotRgb(sight[i].file("screenshots/shot_000.png"));
        ASSERT_EQ(rgb.size(), static_cast<size_t>(kW * kH * 3)) << r.err;
        // Columns the sight leaves free show every band: black ones black, white ones lit
        // and lighter further down, down to the last white band (lines 292 to 314 of the
        // 330-line page: the PAL program shows the page's lines below 272 too).
        int bandedColumns = 0;
        for (int x = 8; x < kW; x += 16) {
            bool banded = true;
            int lastLit = 0;
            for (int band = 1; band <= 12 && banded; band++) {
                const int mid = 16 + band * tst::kSynthBackdropBand + tst::kSynthBackdropBand / 2;
                const int red = redAtLine(rgb, x, mid);
                if (tst::synthBackdropIntensity(band * tst::kSynthBackdropBand) == 0) {
                    banded = red == 0;
                } else {
                    banded = red > lastLit + 20;
                    lastLit = red;
                }
            }
            bandedColumns += banded;
        }
        EXPECT_GE(bandedColumns, 3) << r.err;

        const tst::ProcessResult& k = results[1][i];
        ASSERT_EQ(k.exitCode, 0) << k.err;
        EXPECT_GT(tanPixels(tst::shotRgb(after[i].file("screenshots/shot_000.png"))), 100)
            << "the file select's folders after the title logo\n"
            << k.err;
    }
}

} // namespace
