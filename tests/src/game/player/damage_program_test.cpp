// Both synthetic programs on stage 9 with two players and scripted damage on the second: the
// hit at frame 200 flashes his (lower) view white a few frames later while the first player's
// view stays as it was, and the hit at frame 260 kills him; a malformed entry is skipped with a
// warning, and so is one past the limit of 16. Once dead his view goes black, and A at frame 520
// starts his next life on the stage. One player with the pistol shows its counter's 9 mm icon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"
#include "tex_encoder.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Shot {
    std::string rgb; // kW x kH x 3
    int channel(int x, int y, int k) const { return static_cast<unsigned char>(rgb[(y * kW + x) * 3 + k]); }
    // The 9 mm icon's yellow in the bottom right corner, where the pistol's counter sits.
    int iconPixels() const {
        int n = 0;
        for (int y = 181; y < kH; y++) {
            for (int x = 225; x < kW; x++) {
                n += std::abs(channel(x, y, 0) - 255) <= 40 && std::abs(channel(x, y, 1) - 255) <= 40 &&
                     channel(x, y, 2) <= 40;
            }
        }
        return n;
    }
    // The pixels of the rows [y0, y1) that are not black.
    int lit(int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = 0; x < kW; x++) {
                n += channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2) > 24;
            }
        }
        return n;
    }
    // The mean of all channels over the rows [y0, y1).
    double mean(int y0, int y1) const {
        double sum = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = 0; x < kW * 3; x++) {
                sum += static_cast<unsigned char>(rgb[static_cast<size_t>(y * kW * 3 + x)]);
            }
        }
        return sum / ((y1 - y0) * kW * 3);
    }
};

struct Outcome {
    std::string err;
    Shot shot;
};

// Each program's run with `extra` added to the common settings (two players, unless `extra`
// says otherwise), and its screenshot of frame `shot` (203 unless `extra` names one).
std::vector<Outcome> runs(const std::map<std::string, std::string>& extra, bool images = false) {
    std::map<std::string, std::string> env = extra;
    env.insert(
        {{"QF_WINRECT", "0,0,320,240"}, {"QF_DETERM", "1"}, {"QF_FORCE2P", "9"}, {"QF_SHOTFRAME", "203"}});
    if (env["QF_FORCE2P"].empty()) {
        env.erase("QF_FORCE2P");
    }
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
        dirs, {"-level_09"}, env, 240, [&](const std::string& data, const tst::SynthProgram& p) {
            return images ? tst::placeSynthCartridgeWithImages(data, p.country)
                          : tst::placeSynthCartridge(data, p.country);
        });
    std::vector<Outcome> out;
    for (size_t i = 0; i < results.size(); i++) {
        const tst::ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << tst::kSynthPrograms[i].region << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const tst::ProcessResult px = tst::runProcess(
            {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        EXPECT_EQ(px.exitCode, 0) << px.err << r.err;
        out.push_back({r.err, {px.out}});
        EXPECT_EQ(px.out.size(), static_cast<size_t>(kW * kH * 3)) << tst::kSynthPrograms[i].region;
    }
    return out;
}

TEST(DamageProgram, AScriptedHitFlashesTheSecondPlayersViewAndASecondOneKillsHim) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    // Two hits, a malformed entry, 14 entries past the run's end and one over the limit of 16.
    std::string script = "200:1:0.3;260:1:2;x:1";
    for (int k = 0; k < 15; k++) {
        script += ";9000:0:" + std::to_string(k);
    }
    const std::vector<Outcome> hit = runs({{"QF_DAMAGESCRIPT", script}, {"QF_QUITFRAME", "280"}});
    const std::vector<Outcome> calm = runs({{"QF_QUITFRAME", "205"}});
    ASSERT_EQ(hit.size(), calm.size());
    for (size_t i = 0; i < hit.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(hit[i].shot.rgb.size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(calm[i].shot.rgb.size(), hit[i].shot.rgb.size());
        // A game frame spans two counted frames, so a hit lands on the first move step at or
        // after its frame.
        tst::expectInOrder(hit[i].err,
                           {"QF_DAMAGESCRIPT: entry \"x:1\" is not F:P:A, skipped",
                            "QF_DAMAGESCRIPT: more than 16 entries, \"9000:0:14\" skipped",
                            "QF_DAMAGESCRIPT: frame 20", " player 1 damage 0.3: health 0.7\n",
                            "QF_DAMAGESCRIPT: frame 26", " player 1 damage 2: health -1.3, dead"});
        // The flash's white over the lower view; the upper one is the first player's own.
        EXPECT_GT(hit[i].shot.mean(kH / 2, kH), calm[i].shot.mean(kH / 2, kH) + 20) << hit[i].err;
        EXPECT_NEAR(hit[i].shot.mean(0, kH / 2), calm[i].shot.mean(0, kH / 2), 3.0) << hit[i].err;
    }
}

// Dead, his view fades to black (the death red, then a 60-tick fade) but for the prompt to press
// START; A respawns him and his view shows the stage again, while the first player's view never
// goes dark.
TEST(DamageProgram, TheKilledPlayersViewGoesBlackAndARespawnsHim) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    // The forced second player has no controller of his own: a virtual one carries his script.
    const std::map<std::string, std::string> killed = {
        {"QF_DAMAGESCRIPT", "200:1:0.3;260:1:2"}, {"QF_INPUTSCRIPT_P1", "520:A"}, {"QF_MPVIRT", "1"}};
    std::map<std::string, std::string> at500 = killed, at600 = killed;
    at500.insert({{"QF_SHOTFRAME", "500"}, {"QF_QUITFRAME", "505"}});
    at600.insert({{"QF_SHOTFRAME", "600"}, {"QF_QUITFRAME", "605"}});
    const std::vector<Outcome> dead = runs(at500);
    const std::vector<Outcome> back = runs(at600);
    ASSERT_EQ(dead.size(), back.size());
    constexpr int kHalf = kW * kH / 2;
    for (size_t i = 0; i < dead.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(dead[i].shot.rgb.size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(back[i].shot.rgb.size(), dead[i].shot.rgb.size());
        // Black but for the prompt to press START, centred in his view.
        constexpr int kPromptTop = kH * 3 / 4 - 12, kPromptEnd = kH * 3 / 4 + 12;
        EXPECT_LT(dead[i].shot.lit(kH / 2, kPromptTop) + dead[i].shot.lit(kPromptEnd, kH), kHalf / 100)
            << "not black at frame 500\n"
            << dead[i].err;
        EXPECT_GT(dead[i].shot.lit(kPromptTop, kPromptEnd), 0) << "no prompt at frame 500";
        EXPECT_GT(dead[i].shot.lit(0, kH / 2), kHalf / 2) << "the first player's view\n" << dead[i].err;
        EXPECT_GT(back[i].shot.lit(kH / 2, kH), kHalf / 2) << "no stage at frame 600\n" << back[i].err;
        EXPECT_GT(back[i].shot.lit(0, kH / 2), kHalf / 2) << back[i].err;
    }
}

// One player with the pistol: its counter's 9 mm icon shows in its texture's yellow.
TEST(DamageProgram, OnePlayerWithThePistolShowsTheCountersIcon) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::vector<Outcome> one = runs(
        {{"QF_FORCE2P", ""}, {"QF_STARTWEAPON", "4"}, {"QF_SHOTFRAME", "90"}, {"QF_QUITFRAME", "100"}}, true);
    for (size_t i = 0; i < one.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(one[i].shot.rgb.size(), static_cast<size_t>(kW * kH * 3));
        EXPECT_GT(one[i].shot.iconPixels(), 0) << "no 9 mm icon\n" << one[i].err;
    }
}

} // namespace
