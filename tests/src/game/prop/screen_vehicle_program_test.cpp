// Both programs on the kit's props stage's screen-and-vehicle scene (stage 23 on "-hard1",
// props_stage_b.h): from the spawn the player looks through the doorway into room 2, where a
// monitor runs its built-in script 13 (no pictures in the synthetic data, so the screen draws
// untextured: its colour glides from white to light grey over 400 ticks) and a vehicle drives
// its three-waypoint path from behind the doorway's right edge toward +x, the view's left,
// as its AI list says, and stops at the path's end. Three frames of each run are dumped: early
// in the drive, after the stop and long after it (with TAMRO_KEEP_SHOTS naming a folder they are
// kept there as "<region>_screen_vehicle_<frame>.ppm").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "program_trace.h"
#include "stage23_run.h"

namespace {

constexpr int kFrames[3] = {80, 380, 680};
constexpr int kEngineSound = 65;

struct Rgb {
    int r, g, b;
};
Rgb at(const std::string& rgb, int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * tst::kShotW + x);
    return {p[0], p[1], p[2]};
}
bool near(Rgb c, Rgb want, int tol) {
    return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol;
}

// The screen's colour: the mean of a 5 x 5 patch at the middle of the console's dark blue
// box (30, 30, 90) seen around it; r = -1 when no box shows.
Rgb screenColour(const std::string& rgb) {
    int x0 = tst::kShotW, x1 = -1, y0 = tst::kShotH, y1 = -1;
    for (int y = 0; y < tst::kShotH; y++) {
        for (int x = 0; x < tst::kShotW; x++) {
            if (near(at(rgb, x, y), {30, 30, 90}, 20)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    }
    if (x1 - x0 < 10 || y1 - y0 < 10) {
        return {-1, -1, -1};
    }
    Rgb sum{0, 0, 0};
    for (int dy = -2; dy <= 2; dy++) {
        for (int dx = -2; dx <= 2; dx++) {
            const Rgb c = at(rgb, (x0 + x1) / 2 + dx, (y0 + y1) / 2 + dy);
            sum.r += c.r, sum.g += c.g, sum.b += c.b;
        }
    }
    return {sum.r / 25, sum.g / 25, sum.b / 25};
}

// The vehicle's body (230, 200, 30): how many pixels show it and their mean column.
struct Body {
    int pixels = 0;
    double column = -1;
};
Body vehicleBody(const std::string& rgb) {
    Body b;
    long sum = 0;
    for (int y = 0; y < tst::kShotH; y++) {
        for (int x = 0; x < tst::kShotW; x++) {
            if (near(at(rgb, x, y), {230, 200, 30}, 40)) {
                b.pixels++;
                sum += x;
            }
        }
    }
    if (b.pixels > 0) {
        b.column = static_cast<double>(sum) / b.pixels;
    }
    return b;
}

TEST(ScreenVehicleProgram, TheScreenChangesAndTheVehicleDrivesItsPathAndStopsAtItsEnd) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Hundreds of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::string dump = std::to_string(kFrames[0]) + "-" + std::to_string(kFrames[2]) + ":" +
                             std::to_string(kFrames[1] - kFrames[0]);
    std::vector<tst::Stage23Run> runs;
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        runs.push_back({i, "", kFrames[2] + 2, -1, {{"QF_PCDUMP", dump}}, {"-hard1"}, {}});
        for (int f : kFrames) {
            runs.back().files.push_back(tst::pcDumpName(f));
        }
    }
    const std::vector<tst::Stage23Outcome> out = tst::runStage23(runs);
    ASSERT_EQ(out.size(), runs.size());
    for (size_t i = 0; i < out.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::Stage23Outcome& o = out[i];
        ASSERT_EQ(o.result.exitCode, 0) << o.result.err;
        EXPECT_EQ(o.result.err.find("runtime error"), std::string::npos) << o.result.err;
        ASSERT_EQ(o.files.size(), 3u);
        std::vector<Rgb> screen;
        std::vector<Body> body;
        for (size_t k = 0; k < 3; k++) {
            if (const char* keep = std::getenv("TAMRO_KEEP_SHOTS")) {
                tst::writeFile(std::string(keep) + "/" + tst::kSynthPrograms[i].region + "_screen_vehicle_" +
                                   std::to_string(kFrames[k]) + ".ppm",
                               o.files[k]);
            }
            const std::string rgb = tst::ppmRgb(o.files[k]);
            ASSERT_GE(rgb.size(), static_cast<size_t>(tst::kShotW * tst::kShotH * 3))
                << "frame " << kFrames[k];
            screen.push_back(screenColour(rgb));
            body.push_back(vehicleBody(rgb));
        }

        // The screen shows grey that darkens as its script's glide runs, then holds.
        for (size_t k = 0; k < 3; k++) {
            ASSERT_GE(screen[k].r, 0) << "no console in frame " << kFrames[k];
            EXPECT_NEAR(screen[k].r, screen[k].g, 4) << kFrames[k];
            EXPECT_NEAR(screen[k].g, screen[k].b, 4) << kFrames[k];
        }
        EXPECT_GT(screen[0].r, 235) << "near white early on";
        EXPECT_LT(screen[1].r, screen[0].r - 25) << "the screen did not change";
        EXPECT_GE(screen[2].r, 195);
        EXPECT_LE(screen[2].r, 205) << "light grey (200) at the glide's end";

        // The vehicle shows early on right of the middle, and at its path's end well to the
        // left, where it stays.
        for (size_t k = 0; k < 3; k++) {
            ASSERT_GT(body[k].pixels, 100) << "no vehicle in frame " << kFrames[k];
        }
        EXPECT_GT(body[0].column, tst::kShotW / 2 + 20);
        EXPECT_LT(body[1].column, body[0].column - 50) << "it did not drive";
        EXPECT_LT(body[1].column, tst::kShotW / 2);
        EXPECT_NEAR(body[2].column, body[1].column, 3) << "it did not stop";

        // Its engine sounded while it drove and was stopped with it: never started again.
        const std::vector<tst::PlayedSound> p = tst::playedSounds(o.trace);
        const tst::PlayedSound* last = tst::lastPlayed(p, kEngineSound);
        ASSERT_NE(last, nullptr) << "no engine sound";
        const std::string stop = "[AUDIOTRACE] sndDeactivate: state=" + last->state;
        if (o.trace.find(stop, last->at) == std::string::npos) {
            // What the sound did after its last start, for the failure.
            std::string after;
            for (size_t at = o.trace.find(last->state, last->at); at != std::string::npos;
                 at = o.trace.find(last->state, at + 1)) {
                const size_t b = o.trace.rfind('\n', at), e = o.trace.find('\n', at);
                after += o.trace.substr(b + 1, e - b);
                at = e;
            }
            if (after.size() > 3000) {
                after = after.substr(after.find('\n', after.size() - 3000) + 1);
            }
            ADD_FAILURE() << "the engine went on; the last lines of its sound:\n" << after;
        }
    }
}

} // namespace
