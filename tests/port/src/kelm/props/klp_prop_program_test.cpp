// Both synthetic programs on stage 9 with the test kit's dump and the HD models switched on:
// room 1's door prop is built in HD from the dump's "prop/steeldoor1" and the view from the
// spawn shows the HD leaf's green where the game's door is blue; with the HD switch off the blue
// door is back. The screenshots are read back by an outside tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "kelm_dump.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

struct Setting {
    const char* ini;
    bool hd;
};
const Setting kSettings[] = {{"[Mod]\nKelmHd = 1\n", true}, {"[Mod]\nKelmHd = 0\n", false}};

// Pixels within 40 of a colour on every channel, over the whole view.
int pixelsNear(const std::string& rgb, int r, int g, int b) {
    int n = 0;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const int pr = static_cast<unsigned char>(rgb[at]);
        const int pg = static_cast<unsigned char>(rgb[at + 1]);
        const int pb = static_cast<unsigned char>(rgb[at + 2]);
        n += std::abs(pr - r) <= 40 && std::abs(pg - g) <= 40 && std::abs(pb - b) <= 40 ? 1 : 0;
    }
    return n;
}

TEST(KlpPropProgram, RoomOnesDoorPropIsDrawnInHd) {
    tst::TempDir kelm;
    ASSERT_TRUE(tst::KelmDumpBuilder().write(kelm.path()));
    const auto& cases = tst::kSynthPrograms;
    for (const Setting& set : kSettings) {
        SCOPED_TRACE(set.ini);
        tst::TempDir dirs[std::size(cases)];
        // The game's rooms stay (QF_KLROOMS=0): flat red and green, away from both door colours.
        const std::vector<tst::ProcessResult> results =
            tst::runSynthPrograms(dirs, {"-level_09"},
                                  {{"QF_WINRECT", "0,0,320,240"},
                                   {"QF_DETERM", "1"},
                                   {"QF_KLROOMS", "0"},
                                   {"QF_KELMDUMP", kelm.file("files")},
                                   {"QF_SHOTFRAME", "150"},
                                   {"QF_QUITFRAME", "160"}},
                                  240, [&set](const std::string& data, const tst::SynthProgram& p) {
                                      return tst::placeSynthCartridge(data, p.country) &&
                                             tst::writeFile(data + "/tamro.ini", set.ini);
                                  });
        for (size_t i = 0; i < std::size(cases); i++) {
            const tst::ProcessResult& r = results[i];
            SCOPED_TRACE(cases[i].region);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("D988: modelLoad bad modelid 141"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("kelmprops: Psteel_door1Z -> HD (") != std::string::npos, set.hd) << r.err;
            auto px = tst::runProcess(
                {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
            ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
            ASSERT_EQ(px.out.size(), static_cast<size_t>(tst::kShotW * tst::kShotH * 3));
            // The HD leaf's green picture, or the game's blue door.
            const int leaf = pixelsNear(px.out, 0, 255, 0);
            const int rom = pixelsNear(px.out, 40, 40, 220);
            EXPECT_GE(set.hd ? leaf : rom, 1000) << r.err;
            EXPECT_EQ(set.hd ? rom : leaf, 0) << r.err;
        }
    }
}

} // namespace
