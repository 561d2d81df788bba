// Both synthetic programs turning on the spot in stage 9's first room with interpolation on,
// past the doorway into room 2: each in-between image is compared with the images of the two
// ticks around it. Room 2 seen through the doorway is clipped to a scissor; an in-between image
// whose scissor is the tick's own, not the blended camera's, shows a column of the sky between
// the doorway's jamb and room 2 that neither tick shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

// Per row, how many pixels have the colour `sky`.
std::vector<int> skyPerRow(const std::string& rgb, const unsigned char sky[3]) {
    std::vector<int> rows(kH, 0);
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * kW + x) * 3;
            rows[y] += p[0] == sky[0] && p[1] == sky[1] && p[2] == sky[2] ? 1 : 0;
        }
    }
    return rows;
}

struct Compared {
    int images = 0;
    std::vector<std::string> gaps; // files showing sky neither neighbouring tick shows
};

// The run's presents ("ppm/present_NNNNN_simT.ppm", T the game time shown) against its ticks'
// retrace times (the IPLOG tick lines): an image between ticks A and B whose own images were
// both presented is an in-between image. A row of it counts as gapped when it has more than 2
// sky pixels over the larger count of the two ticks' row; six such rows make a column.
Compared compare(const std::string& runDir, const std::string& log) {
    std::set<long long> ticks;
    const std::regex tickLine(R"(IPLOG tick S=(\d+) )");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), tickLine); it != std::sregex_iterator();
         ++it) {
        ticks.insert(std::stoll((*it)[1].str()));
    }
    std::map<long long, std::string> bySim;
    const std::regex name(R"(present_\d+_sim(\d+)\.ppm)");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(runDir + "/ppm", ec)) {
        std::smatch m;
        const std::string f = e.path().filename().string();
        if (std::regex_match(f, m, name)) {
            bySim.emplace(std::stoll(m[1].str()), e.path().string());
        }
    }
    Compared out;
    std::map<long long, std::string> rgbOf;
    const auto rgb = [&](long long sim) -> const std::string& {
        auto it = rgbOf.find(sim);
        if (it == rgbOf.end()) {
            it = rgbOf.emplace(sim, tst::ppmRgb(tst::readFile(bySim.at(sim)))).first;
        }
        return it->second;
    };
    for (const auto& [sim, file] : bySim) {
        const auto after = ticks.upper_bound(sim);
        if (ticks.count(sim) != 0 || after == ticks.end() || after == ticks.begin()) {
            continue;
        }
        const long long b = *after, a = *std::prev(after);
        if (bySim.count(a) == 0 || bySim.count(b) == 0) {
            continue;
        }
        const std::string &here = rgb(sim), &ra = rgb(a), &rb = rgb(b);
        if (here.empty() || ra.empty() || rb.empty()) {
            continue;
        }
        // The sky fills the top left corner of every image of this turn (the rooms have no
        // ceiling).
        const unsigned char* sky = reinterpret_cast<const unsigned char*>(ra.data());
        const std::vector<int> h = skyPerRow(here, sky), pa = skyPerRow(ra, sky), pb = skyPerRow(rb, sky);
        int gapped = 0;
        for (int y = 0; y < kH; y++) {
            gapped += h[y] > std::max(pa[y], pb[y]) + 2 ? 1 : 0;
        }
        out.images++;
        if (gapped >= 6) {
            out.gaps.push_back(file);
        }
    }
    return out;
}

// A rung that must see the real-time path (interpolation draws on the render worker, paced by
// the clock): how many in-between images come depends on the machine; each that comes is
// checked. Two passes a tick whatever they cost (QF_SYNTH_PASSES): the schedule would draw a
// busy machine's ticks the plain way, with no in-between image to check.
TEST(DoorwayProgram, RealTimeInBetweenImagesOfATurnShowNoGapAtTheDoorway) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "seconds of frames under the sanitizers: the plain build runs it";
#endif
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country) &&
               tst::writeFile(data + "/tamro.ini", "[Video]\nVSync = 0\nFpsCap = 120\n");
    };
    const std::vector<tst::ProcessResult> runs =
        tst::runSynthPrograms(dirs, {"-level_09"},
                              {{"QF_WINRECT", "0,0,320,240"},
                               {"QF_INTERP_FORCE", "1"},
                               {"QF_SYNTH_PASSES", "2"},
                               {"QF_INPUTSCRIPT", "30:SRIGHT"},
                               {"QF_INTERPLOG", "100000"},
                               {"QF_PCDUMP", "40-235"},
                               {"QF_PCDUMP_PRESENTS", "1"},
                               {"QF_QUITFRAME", "240"}},
                              240, prepare, tst::SynthClock::RealTime);
    int compared = 0;
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(runs[i].exitCode, 0) << runs[i].err;
        EXPECT_NE(runs[i].err.find("video: frame interpolation on:"), std::string::npos) << runs[i].err;
        const Compared c = compare(dirs[i].path(), runs[i].err);
        compared += c.images;
        if (c.images > 0) {
            // The replay gave scissors: its first replacement says so with its counters, no room
            // of the list missing from the snapshot.
            const size_t stats = runs[i].err.find("D578 PORTAL stats: replaced=1 ");
            ASSERT_NE(stats, std::string::npos) << runs[i].err;
            const std::string line = runs[i].err.substr(stats, runs[i].err.find('\n', stats) - stats);
            EXPECT_NE(line.find(" noroom=0 "), std::string::npos) << line;
        }
        EXPECT_TRUE(c.gaps.empty()) << c.gaps.size() << " of " << c.images << " in-between images, the first "
                                    << c.gaps.front();
    }
    if (compared == 0) {
        GTEST_SKIP() << "the machine drew no in-between image whose two ticks were shown";
    }
}

} // namespace
