// Both programs on stage 9 on the cartridge `tamro-mkcart --synth` makes: held aim (R from frame 40) shows
// the sight at the screen's centre, and the pistol's counter sits bottom right (its 9 mm icon yellow once the
// textures load); with the fist no counter is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "sidecar_builder.h"
#include "synth_shots.h"
#include "tex_encoder.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Shot {
    std::string rgb; // kW x kH x 3
    int blue(int x, int y) const { return static_cast<unsigned char>(rgb[(y * kW + x) * 3 + 2]); }
    bool yellowish(int x, int y) const {
        const auto c = [&](int k) { return static_cast<unsigned char>(rgb[(y * kW + x) * 3 + k]); };
        return std::abs(c(0) - 255) <= 40 && std::abs(c(1) - 255) <= 40 && c(2) <= 40;
    }
    bool bright(int x, int y) const {
        const auto c = [&](int k) { return static_cast<unsigned char>(rgb[(y * kW + x) * 3 + k]); };
        return c(0) > 200 && c(1) > 200 && c(2) > 200;
    }
    // The mid grey the synthetic font's glyphs draw in.
    bool grey(int x, int y) const {
        const auto c = [&](int k) { return static_cast<unsigned char>(rgb[(y * kW + x) * 3 + k]); };
        return std::abs(c(0) - c(1)) <= 8 && std::abs(c(1) - c(2)) <= 8 && c(0) >= 80 && c(0) <= 120;
    }
    // Pixels right of x = 224 and below y = 180 that pass `test`.
    template <typename F> int corner(F test) const {
        int n = 0;
        for (int y = 181; y < kH; y++) {
            for (int x = 225; x < kW; x++) {
                n += test(x, y);
            }
        }
        return n;
    }
    int iconPixels() const {
        return corner([&](int x, int y) { return yellowish(x, y); });
    }
    int counterPixels() const {
        return corner([&](int x, int y) { return yellowish(x, y) || bright(x, y); });
    }
};

// The synthetic cartridge with its global image table zeroed: every image names texture 0 and
// has no size.
bool placeWithEmptyImageTable(const std::string& data, char country) {
    if (!tst::placeSynthCartridge(data, country)) {
        return false;
    }
    const std::string path =
        data + "/tamro." + (country == tst::kCartPal ? "pal-final" : "jpn-final") + ".z64";
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.empty()) {
        return false;
    }
    tst::CartridgeBuilder cart(country, static_cast<uint32_t>(image.size()));
    cart.placeRaw(0, image);
    cart.placeRaw(tst::globalImageTableImageOffset(country == tst::kCartPal), std::string(5112, '\0'));
    return cart.write(path);
}

// The cartridge a tester makes: `tamro-mkcart --synth` with its sidecars, images included.
bool placeTestersCartridge(const std::string& data, const tst::SynthProgram& p) {
    std::string err;
    const bool made = tst::mkcartMain({"--synth", "--region", p.country == tst::kCartPal ? "pal" : "jpn",
                                       "--sidecars", data, data + "/tamro." + p.region + ".z64"},
                                      err) == 0;
    EXPECT_TRUE(made) << err;
    return made;
}

// Each program's screenshot of frame 90 with `env` added to the common settings.
std::vector<Shot> shots(const std::map<std::string, std::string>& extra, std::vector<std::string>& errs,
                        bool emptyImageTable = false) {
    std::map<std::string, std::string> env = {
        {"QF_WINRECT", "0,0,320,240"}, {"QF_DETERM", "1"}, {"QF_SHOTFRAME", "90"}, {"QF_QUITFRAME", "100"}};
    env.insert(extra.begin(), extra.end());
    const tst::SynthPrepare prepare = [&](const std::string& data, const tst::SynthProgram& p) {
        return emptyImageTable ? placeWithEmptyImageTable(data, p.country) : placeTestersCartridge(data, p);
    };
    // With no images the counter's digits are counted as their glyphs' boxes: solid glyphs.
    const tst::SynthShotRuns runs =
        tst::synthShotRuns({"-level_09"}, env, "hud", emptyImageTable ? tst::solidFonts(prepare) : prepare);
    std::vector<Shot> out;
    for (size_t i = 0; i < runs.shots.size(); i++) {
        errs.push_back(runs.results[i].err);
        out.push_back({runs.shots[i]});
    }
    return out;
}

struct Runs {
    std::vector<std::string> errs;
    std::vector<Shot> aiming, idle, fist;
    // The three pairs of runs side by side; errs in the order aiming, idle, fist.
    Runs() {
        std::vector<std::string> idleErrs, fistErrs;
        auto idleRun = std::async(std::launch::async, [&] {
            return shots({{"QF_STARTWEAPON", "4"}}, idleErrs);
        });
        auto fistRun = std::async(std::launch::async, [&] {
            return shots({{"QF_INPUTSCRIPT", "40:RHOLD"}}, fistErrs);
        });
        aiming = shots({{"QF_STARTWEAPON", "4"}, {"QF_INPUTSCRIPT", "40:RHOLD"}}, errs);
        idle = idleRun.get();
        fist = fistRun.get();
        errs.insert(errs.end(), idleErrs.begin(), idleErrs.end());
        errs.insert(errs.end(), fistErrs.begin(), fistErrs.end());
    }
};

TEST(HudProgram, TheSightShowsWhileAimingAndTheCounterOnlyForThePistol) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const Runs runs;
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(runs.aiming[i].rgb.size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(runs.idle[i].rgb.size(), runs.aiming[i].rgb.size());
        ASSERT_EQ(runs.fist[i].rgb.size(), runs.aiming[i].rgb.size());
        int raised = 0;
        for (int y = kH / 2 - 4; y <= kH / 2 + 4; y++) {
            for (int x = kW / 2 - 4; x <= kW / 2 + 4; x++) {
                raised += runs.aiming[i].blue(x, y) - runs.idle[i].blue(x, y) >= 60;
            }
        }
        EXPECT_GT(raised, 0) << "no sight near the centre\n" << runs.errs[i];
        EXPECT_GT(runs.aiming[i].counterPixels(), 0) << "no counter\n" << runs.errs[i];
        EXPECT_EQ(runs.fist[i].counterPixels(), 0) << "the fist has no counter\n" << runs.errs[4 + i];
    }
}

// The synthetic textures load once the boot has turned the texture table's sizes into offsets;
// the icon then shows its texture's yellow, not an untextured white.
TEST(HudProgram, ThePistolsIconIsYellow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const Runs runs;
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_GT(runs.aiming[i].iconPixels(), 0) << "no 9 mm icon\n" << runs.errs[i];
        EXPECT_EQ(runs.fist[i].iconPixels(), 0) << runs.errs[4 + i];
    }
}

// With no images the icon has nothing to show, but the rest of the overlay (the counter's
// digits) still draws; with the fist nothing does.
TEST(HudProgram, TheCounterShowsWithAnEmptyImageTable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    std::vector<std::string> errs, fistErrs;
    auto fistRun = std::async(std::launch::async, [&] { return shots({}, fistErrs, true); });
    const std::vector<Shot> pistol = shots({{"QF_STARTWEAPON", "4"}}, errs, true);
    const std::vector<Shot> fist = fistRun.get();
    errs.insert(errs.end(), fistErrs.begin(), fistErrs.end());
    ASSERT_EQ(pistol.size(), fist.size());
    for (size_t i = 0; i < pistol.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_GT(pistol[i].corner([&](int x, int y) { return pistol[i].grey(x, y); }), 20) << "no digits\n"
                                                                                            << errs[i];
        EXPECT_EQ(pistol[i].iconPixels(), 0) << errs[i];
        EXPECT_EQ(fist[i].corner([&](int x, int y) { return fist[i].grey(x, y); }), 0) << errs[2 + i];
    }
}

} // namespace
