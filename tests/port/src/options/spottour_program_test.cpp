// The screenshot tour in the synthetic program on stage 9: three views give three PNG files and
// three JSON lines, then the program quits by itself with the tour's reason.
// Disabled: the synthetic stage 9 run ends on a fault in the player's first animation (the same
// run of CamViewProgram fails there); enable it once that is mended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

TEST(SpotTourProgram, DISABLED_ThreeViewsThreePicturesThenQuit) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), tst::kCartJpn));
    ASSERT_TRUE(tst::writeFile(dir.file("views.txt"), "# three views of the stage\n"
                                                      "east 0,150,0,1000,150,0\n"
                                                      "west 0,150,0,-1000,150,0\n"
                                                      "up 0,150,0,0,150,1000,-1,-1,60\n"));
    auto r = tst::runIn(dir.path(), TAMRO_SYNTH_JPN_EXE, {"-level_09"},
                        {{"QF_WINRECT", "0,0,320,240"},
                         {"QF_SHOTLIST", dir.file("views.txt")},
                         {"QF_SHOTOUT", "spot"},
                         {"QF_SHOTINFO", dir.file("info.jsonl")},
                         {"QF_SHOTSTART", "2"},
                         {"QF_SHOTSETTLE", "2"}},
                        120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("spotcheck: 3 views from QF_SHOTLIST -> spot (settle 2, start 2) (D1031)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("spotcheck: all 3 views taken (D1031)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("QF_SHOTLIST"), std::string::npos);
    for (const char* name : {"east", "west", "up"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.file(std::string("spot/") + name + ".png"))) << name;
    }
    const std::string info = tst::readFile(dir.file("info.jsonl"));
    EXPECT_EQ(countOf(info, "\n"), 3) << info;
    EXPECT_EQ(countOf(info, "\"ok\":1,\"why\":\"shot\""), 3) << info;
}

} // namespace
