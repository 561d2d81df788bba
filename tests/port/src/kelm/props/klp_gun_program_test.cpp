// Both synthetic programs on stage 9 holding the pistol, with the test kit's dump and the HD
// models switched on: the held pistol is built in HD from the dump's "gun/ppk" and the view's lower
// right shows its cyan picture where the game's pistol box is magenta; with the HD guns set off the
// magenta box is back. The screenshots are read back by an outside tool.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "kelm_dump.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

// The HD guns follow their own setting under the HD switch; off, the game's pistol is drawn.
struct Setting {
    const char* ini;
    bool hd;
};
const Setting kSettings[] = {{"[Mod]\nKelmHd = 1\n", true}, {"[Mod]\nKelmHd = 1\nKelmGuns = 0\n", false}};

TEST(KlpGunProgram, TheHeldPistolIsDrawnInHd) {
    tst::TempDir kelm;
    ASSERT_TRUE(tst::KelmDumpBuilder().write(kelm.path()));
    const auto& cases = tst::kSynthPrograms;
    for (const Setting& set : kSettings) {
        SCOPED_TRACE(set.ini);
        tst::TempDir dirs[std::size(cases)];
        // The game's rooms stay (QF_KLROOMS=0): flat red and green, so no HD room picture comes
        // near the gun's colour.
        const std::vector<tst::ProcessResult> results =
            tst::runSynthPrograms(dirs, {"-level_09"},
                                  {{"QF_STARTWEAPON", "4"},
                                   {"QF_WINRECT", "0,0,320,240"},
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
            EXPECT_EQ(r.err.find("kelmprops: GwppkZ -> HD (") != std::string::npos, set.hd) << r.err;
            if (set.hd) {
                // The whole box rides on the root's matrix; its list is the first the gun draws.
                EXPECT_NE(
                    r.err.find(
                        "kelmprops: GwppkZ: part 0 on matrix 0 (host node 1, clears depth): 6 triangles"),
                    std::string::npos)
                    << r.err;
                EXPECT_EQ(r.err.find("kelmprops: GwppkZ: no bone found a group"), std::string::npos) << r.err;
            }

            auto px = tst::runProcess(
                {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
            ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
            ASSERT_EQ(px.out.size(), static_cast<size_t>(tst::kShotW * tst::kShotH * 3));
            const tst::ShotCount hd = tst::countNear(px.out, 0, 255, 255);
            const tst::ShotCount rom = tst::countNear(px.out, 255, 0, 255);
            const tst::ShotCount& shown = set.hd ? hd : rom;
            const tst::ShotCount& hidden = set.hd ? rom : hd;
            EXPECT_GE(shown.lowerRight, 300);
            EXPECT_EQ(shown.upperHalf, 0);
            EXPECT_EQ(hidden.lowerRight + hidden.upperHalf, 0);
        }
    }
}

} // namespace
