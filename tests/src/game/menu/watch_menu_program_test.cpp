// Both synthetic programs on stage 9 open the watch with START (a screenshot shows its green face
// and its row of page tabs, the first page's lit, where the stage showed before), page right to the game
// options, engage the music row, lower the volume with the stick and close the watch: the save file's folder
// record then holds the lower music volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr int kShotFrame = 190;

// The screenshot's RGB bytes (empty when it is missing).
std::string pixels(const tst::TempDir& dir) {
    return tst::runShotRgb(dir.path());
}

// Pixels whose green clearly outweighs red and blue (the watch face's colour).
int greenPixels(const std::string& rgb) {
    int n = 0;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                  b = static_cast<unsigned char>(rgb[at + 2]);
        n += g > 60 && g > 2 * r && g > 2 * b;
    }
    return n;
}

// The page tabs: pixels of the current page's tab and of the other four, and their mean columns.
struct Tabs {
    int lit = 0, dim = 0;
    double litX = 0, dimX = 0;
};
bool near(int r, int g, int b, int wr, int wg, int wb) {
    return std::abs(r - wr) <= 12 && std::abs(g - wg) <= 12 && std::abs(b - wb) <= 12;
}
Tabs tabs(const std::string& rgb) {
    Tabs t;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                  b = static_cast<unsigned char>(rgb[at + 2]);
        const int x = static_cast<int>(at / 3 % kW);
        if (near(r, g, b, 0x50, 0xF0, 0x50)) {
            t.lit++;
            t.litX += x;
        } else if (near(r, g, b, 0x20, 0x70, 0x20)) {
            t.dim++;
            t.dimX += x;
        }
    }
    t.litX = t.lit ? t.litX / t.lit : 0;
    t.dimX = t.dim ? t.dimX / t.dim : 0;
    return t;
}

// The music volume byte of every used slot of folder 0 in a save file.
std::vector<int> folderZeroMusic(const std::string& save) {
    std::vector<int> out;
    for (int slot = 0; slot < 5 && save.size() >= 512; slot++) {
        const size_t at = 32 + 96 * static_cast<size_t>(slot);
        const unsigned flags = static_cast<unsigned char>(save[at + 8]);
        if ((flags & 0x80) == 0 && (flags & 7) == 0) {
            out.push_back(static_cast<unsigned char>(save[at + 10]));
        }
    }
    return out;
}

std::vector<tst::ProcessResult> run(tst::TempDir (&dirs)[std::size(tst::kSynthPrograms)], const char* script,
                                    int quit) {
    std::map<std::string, std::string> env = {{"QF_DETERM", "1"},
                                              {"QF_WINRECT", "0,0,320,240"},
                                              {"QF_SHOTFRAME", std::to_string(kShotFrame)},
                                              {"QF_QUITFRAME", std::to_string(quit)}};
    if (script) {
        env["QF_INPUTSCRIPT"] = script;
    }
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country);
    };
    return tst::runSynthPrograms(dirs, {"-level_09"}, env, 240, prepare);
}

TEST(WatchMenuProgram, TheMusicVolumeLoweredInTheWatchIsStoredInTheFolder) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Hundreds of frames in both programs twice under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir plain[std::size(cases)], watch[std::size(cases)];
    const std::vector<tst::ProcessResult> before = run(plain, nullptr, kShotFrame + 2);
    const std::vector<tst::ProcessResult> after =
        run(watch, "60:START;200:RIGHT;230:RIGHT;260:RIGHT;290:A;300:SLEFT;310:SNONE;330:A;360:START", 460);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].region);
        ASSERT_EQ(before[i].exitCode, 0) << before[i].err;
        ASSERT_EQ(after[i].exitCode, 0) << after[i].err;
        EXPECT_EQ(after[i].err.find("runtime error"), std::string::npos) << after[i].err;
        if (const char* keep = std::getenv("QF_TEST_KEEPSHOTS")) {
            tst::runProcess({"/bin/cp", "-r", watch[i].path(), std::string(keep) + "/" + cases[i].region},
                            {});
        }
        const std::string stage = pixels(plain[i]), face = pixels(watch[i]);
        ASSERT_FALSE(stage.empty());
        ASSERT_FALSE(face.empty());
        EXPECT_GT(greenPixels(face), greenPixels(stage) + 2000) << "the watch face fills the view";
        // The row of tabs: the first page's lit, left of the other four.
        const Tabs shown = tabs(face), none = tabs(stage);
        EXPECT_GT(shown.lit, 40);
        EXPECT_GT(shown.dim, 3 * shown.lit);
        EXPECT_LT(shown.litX, shown.dimX);
        EXPECT_EQ(none.lit, 0) << "no tabs without the watch";
        const std::vector<int> music = folderZeroMusic(tst::readFile(watch[i].file("data/tamro.eep")));
        ASSERT_FALSE(music.empty()) << after[i].err;
        bool lowered = false;
        for (int m : music) {
            lowered = lowered || (m > 0 && m < 0xFF);
        }
        EXPECT_TRUE(lowered) << "music bytes of folder 0: " << testing::PrintToString(music);
        // Without the watch the folder keeps its full volume.
        EXPECT_EQ(folderZeroMusic(tst::readFile(plain[i].file("data/tamro.eep"))), std::vector<int>{0xFF});
    }
}

} // namespace
