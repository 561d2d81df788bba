// Both synthetic programs on stage 9 with the test kit's dump and the HD level switched on: the
// level is built at stage load, both rooms are served, and the view shows the HD pictures'
// colours (blue walls in room 1, orange walls and cyan water in room 2) where the game's rooms
// are red and green. Drawn together, the rooms meet by depth: room 2, drawn after room 1, shows
// only through the doorway.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "kelm_dump.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Rgb {
    int r, g, b;
};

Rgb pixel(const std::string& rgb, int x, int y) {
    const size_t at = 3 * (size_t(y) * kW + size_t(x));
    return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
            static_cast<unsigned char>(rgb[at + 2])};
}

struct Probe {
    const char* what;
    int x, y;
    Rgb want;
};

// Each room alone (QF_KLONLYROOMS), then both (rooms null).
struct RoomsRun {
    const char* rooms;
    std::vector<Probe> probes;
};

const RoomsRun kRuns[] = {
    {"1",
     {{"room 1's wall left of the doorway: the blue wall picture", 64, 120, {0, 0, 255}},
      {"the doorway: the sky, room 2 left out", 160, 150, {0, 16, 64}}}},
    {"2",
     {{"room 2's side wall: the orange picture", 20, 120, {255, 161, 0}},
      {"room 2's lower floor: the water picture", 160, 230, {0, 255, 255}}}},
    {nullptr,
     {{"room 1's wall left of the doorway, in front of room 2's walls", 64, 120, {0, 0, 255}},
      {"room 1's wall right of the doorway", 250, 120, {0, 0, 255}},
      {"through the doorway: room 2's back wall", 160, 100, {255, 161, 0}},
      {"through the doorway: room 2's lower floor", 160, 230, {0, 255, 255}}}},
};

TEST(KlgProgram, StageNineDrawsTheHdLevel) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        for (const RoomsRun& run : kRuns) {
            SCOPED_TRACE(std::string(c.region) + " rooms " + (run.rooms != nullptr ? run.rooms : "all"));
            tst::TempDir dir;
            ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
            ASSERT_TRUE(tst::KelmDumpBuilder().write(dir.file("kelm")));
            ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.ini"), "[Mod]\nKelmHd = 1\n"));
            std::map<std::string, std::string> env = {{"QF_WINRECT", "0,0,320,240"},
                                                      {"QF_SHOTFRAME", "90"},
                                                      {"QF_QUITFRAME", "94"},
                                                      {"QF_KELMDUMP", dir.file("kelm/files")}};
            if (run.rooms != nullptr) {
                env["QF_KLONLYROOMS"] = run.rooms;
            }
            auto r = tst::runSteppedIn(
                dir.path(), c.exe,
                {"-level_09", "-nochr", "-ml0", "-me0", "-mgfx100", "-mvtx50", "-mt700", "-ma150"}, env);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find("kelmlevel: stage 9 built in "), std::string::npos) << r.err;
            EXPECT_NE(
                r.err.find("kelmlevel: bunker: 30 tris, 5 pictures (0 keyed), 38 file tris in 3 rooms; "),
                std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("; 3 rooms served (30 leaf tris, 0 dropped), 0 hidden, 0 kept"),
                      std::string::npos)
                << r.err;
            auto px = tst::runProcess(
                {"/usr/bin/convert", dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
            ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
            ASSERT_EQ(px.out.size(), static_cast<size_t>(kW * kH * 3));
            for (const Probe& p : run.probes) {
                SCOPED_TRACE(p.what);
                const Rgb got = pixel(px.out, p.x, p.y);
                EXPECT_NEAR(got.r, p.want.r, 24);
                EXPECT_NEAR(got.g, p.want.g, 24);
                EXPECT_NEAR(got.b, p.want.b, 24);
            }
        }
    }
}

} // namespace
