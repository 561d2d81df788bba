// Both programs on the synthetic cartridge. Left idle from the start, the title sequence runs
// into the short cast, whose first character (the synthetic costume under any of the row's
// body substitutions) stands filmed with its three lines of names beside it. Started on a
// cast row (QF_STARTCAST), the short cast's character turns through the synthetic cast
// animation, its last row asks for a demo, which plays and walks the player; the full cast's
// last rows lead to the mission select.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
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

// `quitAt` 0: a screenshot at castFrame and the end two frames later. `env` adds switches
// (with `shotAt` the screenshot's frame when they start the cast themselves).
std::vector<tst::ProcessResult> run(tst::TempDir (&dirs)[kRuns], int quitAt = 0,
                                    const std::map<std::string, std::string>& env = {}, int shotAt = 0) {
    std::vector<std::function<tst::ProcessResult()>> runs;
    for (size_t i = 0; i < kRuns; i++) {
        const tst::SynthProgram& p = kPrograms[i];
        const std::string data = dirs[i].file("data");
        std::filesystem::create_directories(data);
        std::string err;
        // Solid glyphs: the names are counted as their glyphs' boxes.
        const bool ready =
            tst::mkcartMain({"--synth", "--solid-font", "--region", p.country == 'P' ? "pal" : "jpn",
                             "--sidecars", data, data + "/tamro." + p.region + ".z64"},
                            err) == 0 &&
            // The stick's y walks a demo's player rather than pitching the view.
            tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
        tst::ProcessOptions opt;
        opt.cwd = dirs[i].path();
        opt.setEnv = {{"QF_WINRECT", "0,0,320,240"},
                      {"QF_SHOTFRAME", std::to_string(shotAt > 0 ? shotAt : castFrame(p))},
                      {"QF_QUITFRAME", std::to_string(quitAt > 0 ? quitAt : castFrame(p) + 2)}};
        opt.setEnv.insert(env.begin(), env.end());
        const std::vector<std::string> argv = {p.exe};
        runs.push_back([ready, argv, opt] {
            if (!ready) {
                tst::ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return tst::runStepped(argv, opt);
        });
    }
    return tst::runConcurrently(runs);
}

// The screenshot's RGB bytes (empty when it is missing), kept as `keepAs` with TAMRO_KEEP_SHOTS.
std::string pixels(const tst::TempDir& dir, const std::string& keepAs) {
    return tst::runShotRgb(dir.path(), keepAs);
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

// The number after `key` in the first line of `err` holding it at or after `from`; NaN when
// there is none.
double numberAfter(const std::string& err, const std::string& key, size_t from = 0) {
    const size_t at = err.find(key, from);
    return at == std::string::npos ? std::nan("") : std::atof(err.c_str() + at + key.size());
}

TEST(CastProgram, ACastRowsCharacterTurnsThroughItsAnimation) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    // Row 1 from the start: its hold ends before frame 400 in both programs.
    tst::TempDir dirs[kRuns];
    const auto r = run(dirs, 400, {{"QF_STARTCAST", "1"}}, 120);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(r[i].exitCode, 0) << r[i].err;
        const std::string& err = r[i].err;
        ASSERT_NE(err.find("QF_STARTCAST: short cast from row 1"), std::string::npos) << err;
        // Deterministic runs pick the same body: one of the row's that name their root.
        const double body = numberAfter(err, "cast: row 1 body ");
        bool turning = false;
        for (int b : synth::kSynthCastBodies) {
            turning = turning || body == b;
        }
        EXPECT_TRUE(turning) << err;
        const double from = numberAfter(err, " from frame ", err.find("cast: row 1 body "));
        const double to = numberAfter(err, "cast: row 1 ends at animation frame ");
        ASSERT_FALSE(std::isnan(from)) << "the row's animation is in the twin's table\n" << err;
        ASSERT_FALSE(std::isnan(to)) << err;
        EXPECT_GT(std::abs(to - from), 10.0) << "the animation ran through the hold";
        const std::string px = pixels(dirs[i], std::string(kPrograms[i].region) + "_cast_turn.png");
        ASSERT_FALSE(px.empty()) << err;
        EXPECT_GT(look(px).costume, 1000) << "the character is filmed while it turns";
    }
}

TEST(CastProgram, TheShortCastEndsByAskingForADemo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    // Rows 7 and 8 (the four locked rows after them are passed over), each held about three
    // seconds, then the demo the table's draw names: the synthetic cartridge holds its demo of
    // stage 9 with the stick held forward at every row, and it walks the player well before
    // frame 1,000 (played on through a drift: its random bytes are not this play's).
    tst::TempDir dirs[kRuns];
    const auto r =
        run(dirs, 1000, {{"QF_STARTCAST", "7"}, {"QF_D1057PROBE", "1"}, {"QF_DEMOTRACE", "1"}}, 100);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(r[i].exitCode, 0) << r[i].err;
        const std::string& err = r[i].err;
        const size_t row8 = err.find("cast: row 8 body ");
        ASSERT_NE(row8, std::string::npos) << err;
        const size_t end = err.find("cast: the short cast ends; a demo follows", row8);
        ASSERT_NE(end, std::string::npos) << err;
        const size_t stage = err.find("boss: stage 9 loaded", end);
        ASSERT_NE(stage, std::string::npos) << "the demo's stage loads\n" << err;
        const std::vector<tst::ProbePos> pos = tst::probePositions(err.substr(stage));
        ASSERT_GE(pos.size(), 2u) << err;
        const float moved = std::abs(pos.back().z - pos.front().z) + std::abs(pos.back().x - pos.front().x);
        EXPECT_GT(moved, 50.0f) << "the demo walks the player\n" << err;
    }
}

TEST(CastProgram, TheFullCastEndsInTheMissionSelect) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    // From row 25: rows 25 to 27 are shown in turn, the locked rows after them (28 to 33: no
    // folder has completed the late parts) passed over, then the mission select follows, well
    // before frame 900.
    tst::TempDir dirs[kRuns];
    const auto r = run(dirs, 900, {{"QF_STARTCAST", "full,25"}}, 100);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(r[i].exitCode, 0) << r[i].err;
        const std::string& err = r[i].err;
        ASSERT_NE(err.find("QF_STARTCAST: full cast from row 25"), std::string::npos) << err;
        size_t at = 0;
        for (int row : {25, 26, 27}) {
            at = err.find("cast: row " + std::to_string(row) + " body ", at);
            ASSERT_NE(at, std::string::npos) << row << "\n" << err;
        }
        EXPECT_EQ(err.find("cast: row 28 body "), std::string::npos) << "rows 28 on are locked\n" << err;
        EXPECT_NE(err.find("cast: the full cast ends; to the mission select", at), std::string::npos) << err;
        EXPECT_EQ(err.find("a demo follows"), std::string::npos) << err;
        EXPECT_EQ(err.find("boss: stage 9 loaded"), std::string::npos) << "no demo after the full cast";
    }
}

} // namespace
