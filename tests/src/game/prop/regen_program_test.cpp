// Both synthetic programs on stage 24's regeneration scene (props_stage_c.h, "-hard1"): a
// crouching shot destroys the object in room 2, which is gone; some 1,200 ticks later (PAL
// 1,000) it comes back with its sound and fades in over 60 ticks (PAL 50), each translucent
// pass's alpha rising with the ticks left (the twin's fade trace), and stands whole after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

constexpr const char* kScript = "60:CHOLD;100:Z";
// Past the end of each region's fade: the destroyed object is freed the tick after the shot.
constexpr int kQuitFrame[] = {1340, 1140};
constexpr int kFadeTicks[] = {60, 50};
constexpr int kRegenSound = 82;

struct Outcome {
    tst::ProcessResult result;
    std::string trace, shot;
};

std::vector<Outcome> runBoth() {
    std::vector<tst::TempDir> dirs(std::size(tst::kSynthPrograms));
    std::vector<std::function<tst::ProcessResult()>> jobs;
    for (size_t k = 0; k < std::size(tst::kSynthPrograms); k++) {
        const tst::SynthProgram& p = tst::kSynthPrograms[k];
        const bool ready = tst::prepareSynthWithAudio(dirs[k].file("data"), p);
        tst::ProcessOptions opt;
        opt.cwd = dirs[k].path();
        opt.setEnv = {{"QF_DETERM", "1"},
                      {"QF_WINRECT", "0,0,320,240"},
                      {"QF_AUDIOTRACE", "1"},
                      {"QF_STARTWEAPON", "4"},
                      {"QF_INPUTSCRIPT", kScript},
                      {"QF_SHOTFRAME", std::to_string(kQuitFrame[k] - 2)},
                      {"QF_QUITFRAME", std::to_string(kQuitFrame[k])}};
        opt.timeoutSeconds = 280;
        const std::vector<std::string> argv = {p.exe, "-level_24", "-hard1"};
        jobs.push_back([ready, argv, opt] {
            if (!ready) {
                tst::ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return tst::runProcess(argv, opt);
        });
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(jobs);
    std::vector<Outcome> out;
    for (size_t k = 0; k < results.size(); k++) {
        out.push_back({results[k], tst::readFile(dirs[k].file("audiotrace.log")),
                       tst::shotRgb(dirs[k].file("screenshots/shot_000.png"))});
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

// Pixels of the object's colour (within 40 on every channel) in the middle of the view.
int objectPixels(const std::string& rgb) {
    int n = 0;
    for (int y = 60; y < 130; y++) {
        for (int x = 145; x < 175; x++) {
            const size_t i = static_cast<size_t>((y * tst::kShotW + x) * 3);
            const int c[3] = {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                              static_cast<unsigned char>(rgb[i + 2])};
            n += std::abs(c[0] - 230) <= 40 && std::abs(c[1] - 120) <= 40 && std::abs(c[2] - 200) <= 40 ? 1
                                                                                                        : 0;
        }
    }
    return n;
}

TEST(RegenProgram, ADestroyedObjectComesBackFadingInOverTheRegionsTicks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Over a thousand frames of both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::vector<Outcome> runs = runBoth();
    ASSERT_EQ(runs.size(), std::size(tst::kSynthPrograms));
    for (size_t k = 0; k < runs.size(); k++) {
        SCOPED_TRACE(tst::kSynthPrograms[k].region);
        const Outcome& o = runs[k];
        ASSERT_EQ(o.result.exitCode, 0) << o.result.err;
        EXPECT_EQ(o.result.err.find("runtime error"), std::string::npos);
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
        ASSERT_EQ(o.shot.size(), static_cast<size_t>(tst::kShotW * tst::kShotH * 3));
        EXPECT_GT(objectPixels(o.shot), 1500) << "whole again after the fade";
    }
}

} // namespace
