// Both synthetic programs on stage 24's regeneration scene (props_stage_c.h, "-hard1"): a
// crouching shot destroys the object in room 2, which is gone; some 1,200 ticks later (PAL
// 1,000) it comes back with its sound and fades in over 60 ticks (PAL 50), each translucent
// pass's alpha rising with the ticks left (the twin's fade trace), and stands whole after it.
// On screen (a textured type-3 model, so the walk's fading modes draw it): a frame while it is
// gone shows what stands behind it, a frame halfway through the fade blends its colour with
// that by the pass's alpha, and the last frame shows it whole in its textured colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

constexpr const char* kScript = "60:CHOLD;100:Z";
// Past the end of each region's fade: the destroyed object is freed the tick after the shot.
constexpr int kQuitFrame[] = {1340, 1140};
// Frames with the object gone and halfway through its fade.
constexpr int kGoneFrame[] = {200, 200};
constexpr int kMidFrame[] = {1270, 1075};
constexpr int kFadeTicks[] = {60, 50};
constexpr int kRegenSound = 82;

struct Outcome {
    tst::ProcessResult result;
    std::string trace, shot;
};

// One run per program and quit frame (its screenshot two frames before the quit), in the order
// of `quitFrames` within each program.
std::vector<Outcome> runAll(const std::vector<std::array<int, 2>>& quitFrames) {
    const size_t n = std::size(tst::kSynthPrograms) * quitFrames.size();
    std::vector<tst::TempDir> dirs(n);
    std::vector<std::function<tst::ProcessResult()>> jobs;
    for (size_t r = 0; r < n; r++) {
        const size_t k = r / quitFrames.size();
        const int quit = quitFrames[r % quitFrames.size()][k];
        const tst::SynthProgram& p = tst::kSynthPrograms[k];
        const bool ready = tst::prepareSynthWithAudioAndImages(dirs[r].file("data"), p);
        tst::ProcessOptions opt;
        opt.cwd = dirs[r].path();
        opt.setEnv = {{"QF_WINRECT", "0,0,320,240"},
                      {"QF_AUDIOTRACE", "1"},
                      {"QF_STARTWEAPON", "4"},
                      {"QF_INPUTSCRIPT", kScript},
                      {"QF_SHOTFRAME", std::to_string(quit - 2)},
                      {"QF_QUITFRAME", std::to_string(quit)}};
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        const std::vector<std::string> argv = {p.exe, "-level_24", "-hard1"};
        jobs.push_back([ready, argv, opt] {
            if (!ready) {
                tst::ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return tst::runStepped(argv, opt);
        });
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(jobs);
    std::vector<Outcome> out;
    for (size_t r = 0; r < results.size(); r++) {
        out.push_back({results[r], tst::readFile(dirs[r].file("audiotrace.log")),
                       tst::shotRgb(dirs[r].file("screenshots/shot_000.png"))});
    }
    return out;
}

struct FadeLine {
    int left, alpha;
};
std::vector<FadeLine> fadeLines(const std::string& err) {
    std::vector<FadeLine> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        FadeLine f{};
        if (std::sscanf(line.c_str(), "[REGENFADE] left=%d alpha=%d", &f.left, &f.alpha) == 2) {
            out.push_back(f);
        }
    }
    return out;
}

// The middle of the view, where the object stands.
constexpr int kBoxX0 = 145, kBoxX1 = 175, kBoxY0 = 60, kBoxY1 = 130;
// Its faces: the vertex colour (230, 120, 200) times the twin's solid yellow texture, darkened
// by the room's shade (the object's shade colour, blended in by its alpha) to a quarter.
constexpr int kTextured[3] = {58, 30, 0};

std::array<int, 3> pixel(const std::string& rgb, int x, int y) {
    const size_t i = static_cast<size_t>((y * tst::kShotW + x) * 3);
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
}

// Pixels of the object's colour (within 24 on every channel) in the middle of the view.
int objectPixels(const std::string& rgb) {
    int n = 0;
    for (int y = kBoxY0; y < kBoxY1; y++) {
        for (int x = kBoxX0; x < kBoxX1; x++) {
            const std::array<int, 3> c = pixel(rgb, x, y);
            n += std::abs(c[0] - kTextured[0]) <= 24 && std::abs(c[1] - kTextured[1]) <= 24 &&
                         std::abs(c[2] - kTextured[2]) <= 24
                     ? 1
                     : 0;
        }
    }
    return n;
}

// Pixels of the middle of the view where the object (whole in `whole`) stands clear of what is
// behind it (in `gone`), and `mid` shows the two blended by `alpha`: within 24 of the blend on
// every channel and at least 40 away from both.
int blendedPixels(const std::string& gone, const std::string& whole, const std::string& mid, int alpha) {
    int n = 0;
    for (int y = kBoxY0; y < kBoxY1; y++) {
        for (int x = kBoxX0; x < kBoxX1; x++) {
            const std::array<int, 3> g = pixel(gone, x, y), w = pixel(whole, x, y), m = pixel(mid, x, y);
            bool near = true;
            int offGone = 0, offWhole = 0;
            for (int c = 0; c < 3; c++) {
                const int blend = g[c] + (w[c] - g[c]) * alpha / 255;
                near = near && std::abs(m[c] - blend) <= 24;
                offGone = std::max(offGone, std::abs(m[c] - g[c]));
                offWhole = std::max(offWhole, std::abs(m[c] - w[c]));
            }
            n += near && offGone >= 40 && offWhole >= 40 ? 1 : 0;
        }
    }
    return n;
}

TEST(RegenProgram, ADestroyedObjectComesBackFadingInOverTheRegionsTicks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Over a thousand frames of both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::vector<std::array<int, 2>> frames = {
        {kGoneFrame[0], kGoneFrame[1]}, {kMidFrame[0], kMidFrame[1]}, {kQuitFrame[0], kQuitFrame[1]}};
    const std::vector<Outcome> runs = runAll(frames);
    ASSERT_EQ(runs.size(), std::size(tst::kSynthPrograms) * frames.size());
    const size_t shotSize = static_cast<size_t>(tst::kShotW * tst::kShotH * 3);
    for (size_t k = 0; k < std::size(tst::kSynthPrograms); k++) {
        SCOPED_TRACE(tst::kSynthPrograms[k].region);
        const Outcome& gone = runs[k * 3];
        const Outcome& mid = runs[k * 3 + 1];
        const Outcome& o = runs[k * 3 + 2];
        for (const Outcome* run : {&gone, &mid, &o}) {
            ASSERT_EQ(run->result.exitCode, 0) << run->result.err;
            EXPECT_EQ(run->result.err.find("runtime error"), std::string::npos);
            ASSERT_EQ(run->shot.size(), shotSize);
        }
        int regenSounds = 0;
        for (int s : tst::playedEffects(o.trace)) {
            regenSounds += s == kRegenSound ? 1 : 0;
        }
        EXPECT_EQ(regenSounds, 1) << "it comes back once";
        // One translucent pass a tick from the first tick of the fade to its last, the alpha
        // the share of the fade gone by.
        const std::vector<FadeLine> fade = fadeLines(o.result.err);
        const int ticks = kFadeTicks[k];
        ASSERT_GE(fade.size(), static_cast<size_t>(ticks - 3)) << o.result.err.substr(0, 2000);
        EXPECT_LE(fade.size(), static_cast<size_t>(ticks));
        EXPECT_GE(fade.front().left, ticks - 3);
        EXPECT_LT(fade.front().left, ticks);
        EXPECT_LE(fade.back().left, 2);
        for (size_t i = 0; i < fade.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(fade[i].alpha, 255 * (ticks - fade[i].left) / ticks, 1);
            if (i > 0) {
                EXPECT_LT(fade[i].left, fade[i - 1].left);
            }
        }
        EXPECT_GT(objectPixels(o.shot), 1500) << "whole again after the fade";
        EXPECT_LT(objectPixels(gone.shot), 100) << "gone before it comes back";
        // The shot two frames before the mid run's quit: the pass before its last two.
        const std::vector<FadeLine> midFade = fadeLines(mid.result.err);
        ASSERT_GE(midFade.size(), 3u) << "the mid frame falls in the fade";
        const int alpha = midFade[midFade.size() - 3].alpha;
        EXPECT_GT(alpha, 255 / 4);
        EXPECT_LT(alpha, 255 * 3 / 4);
        EXPECT_GT(blendedPixels(gone.shot, o.shot, mid.shot, alpha), 1000)
            << "see-through halfway, alpha " << alpha;
    }
}

} // namespace
