// Where the game's picture lies in the window, measured on screenshots of stage 9: centred in
// every fixed output aspect at every multisample count, the bands beside it black (the native
// widescreen picture's side bars cleared inside it, not in the bands); and the picture reaching
// the window's top and bottom edges in both programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

// The black bands at a picture's four edges: whole columns or rows of black.
struct Bands {
    int left = 0, right = 0, top = 0, bottom = 0;
};

Bands measureBands(const std::string& rgb, int w, int h) {
    auto black = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0;
    };
    auto blackColumn = [&](int x) {
        for (int y = 0; y < h; y++) {
            if (!black(x, y)) {
                return false;
            }
        }
        return true;
    };
    auto blackRow = [&](int y) {
        for (int x = 0; x < w; x++) {
            if (!black(x, y)) {
                return false;
            }
        }
        return true;
    };
    Bands b;
    while (b.left < w && blackColumn(b.left)) {
        b.left++;
    }
    while (b.right < w && blackColumn(w - 1 - b.right)) {
        b.right++;
    }
    while (b.top < h && blackRow(b.top)) {
        b.top++;
    }
    while (b.bottom < h && blackRow(h - 1 - b.bottom)) {
        b.bottom++;
    }
    return b;
}

// The folder of one run.
struct ShotRun {
    tst::TempDir dir;
};

// A stepped run of stage 9 in `run`'s folder, in a window of w x h with the drawing settings
// `video` (lines of the [Video] section) and one screenshot at frame `shot`.
std::function<tst::ProcessResult()> shotJob(ShotRun& run, const char* exe, char country, int w, int h,
                                            const std::string& video, std::vector<std::string> args,
                                            int shot = 60) {
    return [&run, exe, country, w, h, video, args, shot]() mutable {
        tst::ProcessResult failed;
        if (!tst::placeSynthCartridge(run.dir.file("data"), country) ||
            !tst::writeFile(run.dir.file("data/tamro.ini"), "[Video]\n" + video)) {
            failed.err = "the data folder could not be readied";
            return failed;
        }
        args.insert(args.begin(), {exe, "-level_09"});
        tst::ProcessOptions opt;
        opt.cwd = run.dir.path();
        opt.setEnv = {{"QF_WINRECT", "0,0," + std::to_string(w) + "," + std::to_string(h)},
                      {"QF_SHOTFRAME", std::to_string(shot)},
                      {"QF_QUITFRAME", std::to_string(shot + 2)}};
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        return tst::runStepped(args, opt, tst::SteppedDrawing::AsSet);
    };
}

// Each case's picture drawn at 1, 2 and 4 samples a pixel. The bands are the window less the
// output rectangle, halved (worked by hand from the aspect: the output side is rounded to the
// nearest integer, then down to even). The picture may reach up to 3 pixels into a band (the
// safe-area crop draws the screen's first column just outside the output, a multisampled edge
// covers half a row), so a band measures within 3 of the worked size, and the two bands of a
// pair within 1 of each other. With native widescreen (on by default) in a window wider than
// 4:3, the side bars beside the 4:3 middle are cleared to the sky's colour on the stage's first
// frame (frame 2 of the run) before the stage draws over them: they lie inside the output, so
// the bands are black on that frame, and at frame 60 too (the bands of a multisampled
// framebuffer are not cleared each frame).
TEST(PicturePlaceProgram, TheFixedAspectPictureIsCentredAtEveryMultisampleCount) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Twenty-four program runs with screenshots: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Case {
        const char* why;
        int w, h;
        const char* video;
        std::vector<std::string> args;
        int bandX, bandY; // -1: not measured
        int shot = 60;
    };
    // The console preset's picture is the console's own 220 lines in its 240 with its first and
    // last column never drawn (no safe-area crop), so only its side bands are measured.
    const Case cases[] = {
        {"4:3 in a 400x240 window: 320 wide", 400, 240, "AspectMode = 1\n", {}, 40, 0},
        {"16:9 in a 320x240 window: 180 high", 320, 240, "AspectMode = 2\n", {}, 0, 30},
        {"21:9 in a 320x240 window: 137.1 -> 136 high", 320, 240, "AspectMode = 3\n", {}, 0, 52},
        {"the console preset (4:3) in a 400x240 window",
         400,
         240,
         "AspectMode = 0\n",
         {"-conpreset"},
         40,
         -1},
        {"21:9 in 640x360 (native 16:9): 274.3 -> 274 high", 640, 360, "AspectMode = 3\n", {}, 0, 43},
        {"the same on the stage's first frame", 640, 360, "AspectMode = 3\n", {}, 0, 43, 2},
        {"16:9 in 840x360 (native 21:9): 640 wide", 840, 360, "AspectMode = 2\n", {}, 100, 0},
        {"the same on the stage's first frame", 840, 360, "AspectMode = 2\n", {}, 100, 0, 2},
    };
    const int samples[] = {1, 2, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ShotRun runs[std::size(samples)];
        std::vector<std::function<tst::ProcessResult()>> jobs;
        for (size_t i = 0; i < std::size(samples); i++) {
            jobs.push_back(shotJob(runs[i], TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, c.w, c.h,
                                   std::string(c.video) + "MSAA = " + std::to_string(samples[i]) + "\n",
                                   c.args, c.shot));
        }
        const std::vector<tst::ProcessResult> results = tst::runConcurrently(jobs);
        for (size_t i = 0; i < std::size(samples); i++) {
            SCOPED_TRACE("MSAA " + std::to_string(samples[i]));
            ASSERT_EQ(results[i].exitCode, 0) << results[i].err;
            EXPECT_NE(tst::readFile(runs[i].dir.file("data/tamro.ini"))
                          .find("\nMSAA = " + std::to_string(samples[i]) + "\n"),
                      std::string::npos)
                << "the count asked for was kept";
            const std::string rgb = tst::shotRgb(runs[i].dir.file("screenshots/shot_000.png"));
            ASSERT_EQ(rgb.size(), static_cast<size_t>(c.w * c.h * 3)) << results[i].err;
            const Bands b = measureBands(rgb, c.w, c.h);
            EXPECT_NEAR(b.left, c.bandX, 3) << "right " << b.right;
            EXPECT_NEAR(b.right, c.bandX, 3) << "left " << b.left;
            EXPECT_NEAR(b.left, b.right, 1);
            if (c.bandY >= 0) {
                EXPECT_NEAR(b.top, c.bandY, 3) << "bottom " << b.bottom;
                EXPECT_NEAR(b.bottom, c.bandY, 3) << "top " << b.top;
                EXPECT_NEAR(b.top, b.bottom, 1);
            }
        }
    }
}

// The pixels of a picture's row that differ from another row's: more than 24 apart on some
// channel.
int rowDifference(const std::string& rgb, int w, int row, int neighbour) {
    int n = 0;
    for (int x = 0; x < w; x++) {
        const size_t a = (static_cast<size_t>(row) * w + x) * 3,
                     b = (static_cast<size_t>(neighbour) * w + x) * 3;
        for (int k = 0; k < 3; k++) {
            if (std::abs(static_cast<unsigned char>(rgb[a + k]) - static_cast<unsigned char>(rgb[b + k])) >
                24) {
                n++;
                break;
            }
        }
    }
    return n;
}

// With the safe-area crop (on by default) the scene reaches the window's top and bottom rows: the
// last row shows what the row 4 above it shows (stage 9's floor), not a band of the clear colour.
// The PAL scissor stays one native line inside its screen at the top and bottom, a band of 1 row
// at 480 (480 / 272 = 1.76 rows a line, the scissor's edge at 1.76 and 478.2) and of 2 at 652;
// the JP picture has none.
TEST(PicturePlaceProgram, TheSceneReachesTheTopAndBottomRows) {
    struct Case {
        const char* why;
        const char* exe;
        char country;
        int w, h, msaa;
    };
    const Case cases[] = {
        {"PAL, 640x480", TAMRO_SYNTH_PAL_EXE, tst::kCartPal, 640, 480, 1},
        {"PAL, 869x652", TAMRO_SYNTH_PAL_EXE, tst::kCartPal, 869, 652, 1},
        {"PAL, 640x480 at MSAA 2", TAMRO_SYNTH_PAL_EXE, tst::kCartPal, 640, 480, 2},
        {"JP, 640x480", TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, 640, 480, 1},
    };
    ShotRun runs[std::size(cases)];
    std::vector<std::function<tst::ProcessResult()>> jobs;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        jobs.push_back(shotJob(runs[i], c.exe, c.country, c.w, c.h,
                               "AspectMode = 0\nMSAA = " + std::to_string(c.msaa) + "\n", {}));
    }
    const std::vector<tst::ProcessResult> results = tst::runConcurrently(jobs);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.why);
        ASSERT_EQ(results[i].exitCode, 0) << results[i].err;
        const std::string rgb = tst::shotRgb(runs[i].dir.file("screenshots/shot_000.png"));
        ASSERT_EQ(rgb.size(), static_cast<size_t>(c.w * c.h * 3)) << results[i].err;
        EXPECT_LT(rowDifference(rgb, c.w, c.h - 1, c.h - 5), c.w / 10) << "the bottom row";
        EXPECT_LT(rowDifference(rgb, c.w, 0, 4), c.w / 10) << "the top row";
    }
}

} // namespace
