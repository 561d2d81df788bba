// The screenshot tour in the synthetic program on stage 9: three views give three PNG files and
// three JSON lines, then the program quits by itself with the tour's reason, in both programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

// Counts the places where `what` starts in `text`. The search resumes one character after a hit,
// so overlapping matches count too.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

TEST(SpotTourProgram, ThreeViewsThreePicturesThenQuit) {
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        // The first two views give just an eye and a target. The third adds room -1, prop -1 and a
        // snap of 60, so its listed eye height of 150 should give way to the floor height plus 60.
        ASSERT_TRUE(tst::writeFile(dir.file("views.txt"), "# three views of the stage\n"
                                                          "east 0,150,0,1000,150,0\n"
                                                          "west 0,150,0,-1000,150,0\n"
                                                          "up 0,150,0,0,150,1000,-1,-1,60\n"));
        // No quit frame is set here, so an exit code of 0 rests on the tour ending the program
        // itself. The relative output name "spot" lands under the run's working directory, where
        // the pictures are looked for below.
        auto r = tst::runSteppedIn(dir.path(), c.exe, {"-level_09"},
                                   {{"QF_WINRECT", "0,0,320,240"},
                                    {"QF_SHOTLIST", dir.file("views.txt")},
                                    {"QF_SHOTOUT", "spot"},
                                    {"QF_SHOTINFO", dir.file("info.jsonl")},
                                    {"QF_SHOTSTART", "2"},
                                    {"QF_SHOTSETTLE", "2"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("spotcheck: 3 views from QF_SHOTLIST -> spot (settle 2, start 2) (D1031)"),
                  std::string::npos)
            << r.err;
        // The position is kept because the start message above also contains QF_SHOTLIST.
        // Searching from the character after it makes the quit's own mention of the variable
        // count, not the earlier one.
        const size_t all = r.err.find("spotcheck: all 3 views taken (D1031)");
        EXPECT_NE(all, std::string::npos) << r.err;
        EXPECT_NE(r.err.find("QF_SHOTLIST", all + 1), std::string::npos) << "the quit's reason: " << r.err;
        for (const char* name : {"east", "west", "up"}) {
            EXPECT_TRUE(std::filesystem::exists(dir.file(std::string("spot/") + name + ".png"))) << name;
        }
        const std::string info = tst::readFile(dir.file("info.jsonl"));
        // A line ends in one newline, so three newlines mean three records, and the next check
        // wants all three to be successful shots.
        EXPECT_EQ(countOf(info, "\n"), 3) << info;
        EXPECT_EQ(countOf(info, "\"ok\":1,\"why\":\"shot\""), 3) << info;
        // The snapped view stands 60 above the floor found under its eye.
        EXPECT_NE(info.find("{\"name\":\"up\",\"ok\":1,\"why\":\"shot\",\"eye\":[0.0,60.0,0.0],\"floor\":1,"
                            "\"floory\":0.0,"),
                  std::string::npos)
            << info;
    }
}

} // namespace
