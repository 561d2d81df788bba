// Both programs from the file select to a saved result, on the data folder tamro-mkcart makes
// with "Game.SkipIntro = 1" and one input script: A on folder 0, A on one player, A on mission
// part 0, A on the difficulty the page offers, START on the briefing, then the stick held
// forward. Stage 33 loads, the walk into room 2 completes its one objective and its background
// list ends the stage; the status page shows the mission completed, NEXT the statistics, and
// the save holds the part's time in folder 0. A second start shows folder 0's progress label.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "save_fixtures.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr auto& kPrograms = tst::kSynthPrograms;
constexpr size_t kRuns = std::size(tst::kSynthPrograms);

// Frames of the script: the five menu presses, the stick from 300, NEXT on the status page.
constexpr const char* kToStatus = "60:A;100:A;140:A;180:A;220:START;300:SUP";
constexpr const char* kToStatistics = "60:A;100:A;140:A;180:A;220:START;300:SUP;900:A";

bool readyData(const std::string& data, const tst::SynthProgram& p) {
    std::filesystem::create_directories(data);
    std::string err;
    // Solid glyphs: the checks count a text's pixels as its glyphs' boxes.
    return tst::mkcartMain({"--synth", "--solid-font", "--region", p.country == 'P' ? "pal" : "jpn",
                            "--sidecars", data, data + "/tamro." + p.region + ".z64"},
                           err) == 0 &&
           tst::writeFile(data + "/tamro.ini", "[Game]\nSkipIntro = 1\n[Input]\nNaturalPitch = 0\n");
}

std::vector<tst::ProcessResult> run(tst::TempDir (&dirs)[kRuns], int shot, const char* script, bool fresh) {
    std::map<std::string, std::string> env = {{"QF_DETERM", "1"},
                                              {"QF_WINRECT", "0,0,320,240"},
                                              {"QF_SHOTFRAME", std::to_string(shot)},
                                              {"QF_QUITFRAME", std::to_string(shot + 2)}};
    if (script != nullptr) {
        env["QF_INPUTSCRIPT"] = script;
    }
    const tst::SynthPrepare keep = [](const std::string&, const tst::SynthProgram&) { return true; };
    return tst::runSynthPrograms(dirs, {}, env, 240, fresh ? tst::SynthPrepare(readyData) : keep);
}

// The screenshot's RGB bytes (empty when it is missing).
std::string pixels(const tst::TempDir& dir) {
    return tst::runShotRgb(dir.path());
}

int differing(const std::string& a, const std::string& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
            n += a.compare(at, 3, b, at, 3) != 0;
        }
    }
    return n;
}

// Pixels of the status page's failure colour (dark red): a failed or unfinished mission's
// outcome and its open objectives are drawn in it.
int darkRed(const std::string& rgb) {
    int n = 0;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                  b = static_cast<unsigned char>(rgb[at + 2]);
        n += r > 60 && g < 40 && b < 40;
    }
    return n;
}

// The difficulty the stage was loaded with, from "boss: stage 33 loaded (...)", or -1.
int stageDifficulty(const std::string& err) {
    const std::string key = "boss: stage 33 loaded (1 player(s), difficulty ";
    const size_t at = err.find(key);
    return at == std::string::npos ? -1 : err[at + key.size()] - '0';
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; k--) {
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(k)]);
    }
    return v;
}

bool sealed(const std::string& save, size_t at, size_t size) {
    uint32_t c1 = 0, c2 = 0;
    tst::saveChecksums(reinterpret_cast<const uint8_t*>(save.data()) + at + 8, size - 8, &c1, &c2);
    return le32(save, at) == c1 && le32(save, at + 4) == c2;
}

// Seconds of part 0 at `difficulty` in a 96-byte folder record: ten bits a value, most
// significant first, from byte 18, difficulty d's twenty parts from bit 200 × d.
int partZeroTime(const std::string& rec, int difficulty) {
    const size_t bit = 200 * static_cast<size_t>(difficulty);
    const size_t at = 18 + bit / 8;
    const unsigned window =
        static_cast<unsigned char>(rec[at]) << 8 | static_cast<unsigned char>(rec[at + 1]);
    return static_cast<int>(window >> (6 - bit % 8) & 0x3FF);
}

TEST(SoloProgram, FromTheFileSelectToASavedMissionResult) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A whole mission through the front end, twice per program: about a minute even unsanitized.
    GTEST_SKIP() << "runs in the plain build";
#endif
    tst::TempDir statusDirs[kRuns], statsDirs[kRuns];
    const auto status = run(statusDirs, 880, kToStatus, true);
    const auto stats = run(statsDirs, 960, kToStatistics, true);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        const tst::ProcessResult& r = status[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
        // The stage loads from the briefing and ends back on the title stage's pages.
        const size_t loaded = r.err.find("boss: stage 33 loaded (1 player(s)");
        ASSERT_NE(loaded, std::string::npos) << r.err;
        EXPECT_NE(r.err.find("boss: stage 90 loaded", loaded), std::string::npos) << "the stage ended\n"
                                                                                  << r.err;
        const int difficulty = stageDifficulty(r.err);
        ASSERT_GE(difficulty, 0);
        ASSERT_LE(difficulty, 2);

        const std::string statusPage = pixels(statusDirs[i]);
        const std::string statsPage = pixels(statsDirs[i]);
        ASSERT_FALSE(statusPage.empty()) << r.err;
        ASSERT_FALSE(statsPage.empty()) << stats[i].err;
        EXPECT_EQ(darkRed(statusPage), 0) << "mission completed, its objective done";
        EXPECT_GT(differing(statusPage, statsPage, 0, 0, kW, kH), 500) << "NEXT shows the statistics";

        // The save: header and every slot sealed; folder 0's newest record holds the time.
        const std::string save = tst::readFile(statsDirs[i].file("data/tamro.eep"));
        ASSERT_EQ(save.size(), 2048u);
        EXPECT_TRUE(sealed(save, 0, 32));
        int best = 0, sequence = -1;
        for (int slot = 0; slot < 5; slot++) {
            const size_t at = 32 + 96 * static_cast<size_t>(slot);
            EXPECT_TRUE(sealed(save, at, 96)) << "slot " << slot;
            const unsigned flags = static_cast<unsigned char>(save[at + 8]);
            if ((flags & 0x80) == 0 && (flags & 7) == 0 && static_cast<int>(flags >> 3 & 3) > sequence) {
                sequence = static_cast<int>(flags >> 3 & 3);
                best = partZeroTime(save.substr(at, 96), difficulty);
            }
        }
        // The walk takes some seconds: more than none, far less than a minute.
        EXPECT_GT(best, 0);
        EXPECT_LT(best, 60);
    }

    // A second start on that save: folder 0 now carries its progress label, nothing else moves.
    for (const tst::TempDir& d : statsDirs) {
        std::filesystem::remove_all(d.file("screenshots"));
    }
    const auto second = run(statsDirs, 60, nullptr, false);
    tst::TempDir freshDirs[kRuns];
    const auto fresh = run(freshDirs, 60, nullptr, true);
    for (size_t i = 0; i < kRuns; i++) {
        SCOPED_TRACE(kPrograms[i].region);
        ASSERT_EQ(second[i].exitCode, 0) << second[i].err;
        ASSERT_EQ(fresh[i].exitCode, 0) << fresh[i].err;
        const std::string withProgress = pixels(statsDirs[i]), without = pixels(freshDirs[i]);
        ASSERT_FALSE(withProgress.empty());
        ASSERT_FALSE(without.empty());
        // The label sits below folder 0's centre, reaching just past the middle line.
        EXPECT_GT(differing(withProgress, without, 0, 0, kW / 2, 140), 200) << "folder 0's label";
        EXPECT_LT(differing(withProgress, without, kW / 2, 0, kW, kH), 20);
        EXPECT_LT(differing(withProgress, without, 0, 140, kW / 2, kH), 20);
    }
}

} // namespace
