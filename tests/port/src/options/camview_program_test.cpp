// Both synthetic programs on stage 9: QF_CAMTRACE fills its file with the running program's
// trace lines (the view's 'C' line among them), a QF_CAMVIEW of five numbers logs its warning
// once, and a screenshot's log line describes the camera as a QF_CAMVIEW value; a valid one places
// the camera.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

TEST(CamViewProgram, TraceWarningAndDescription) {
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        const std::string trace = dir.file("camtrace.txt");
        auto r = tst::runSteppedIn(dir.path(), c.exe, {"-level_09"},
                                   {{"QF_WINRECT", "0,0,320,240"},
                                    {"QF_CAMTRACE", trace},
                                    {"QF_CAMVIEW", "0,100,0,0,100"},
                                    {"QF_SHOTFRAME", "20"},
                                    {"QF_QUITFRAME", "24"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string warn = "camview: QF_CAMVIEW='0,100,0,0,100' is not x,y,z,lx,ly,lz[,from[,room]]";
        const size_t at = r.err.find(warn);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(warn, at + 1), std::string::npos) << "read once";
        EXPECT_NE(r.err.find("video: screenshot -> screenshots/shot_000.png; stage 9 room "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(" QF_CAMVIEW=\""), std::string::npos) << r.err;
        std::ifstream in(trace);
        ASSERT_TRUE(in.good());
        std::string line;
        std::set<char> kinds;
        int lines = 0;
        while (std::getline(in, line)) {
            ASSERT_GE(line.size(), 4u) << line;
            ASSERT_EQ(line[1], ' ') << line;
            kinds.insert(line[0]);
            lines++;
        }
        EXPECT_GE(lines, 20) << "a 'C' line a drawn frame at least";
        EXPECT_EQ(kinds.count('C'), 1u);
    }
}

// A valid QF_CAMVIEW from frame 5 puts the camera over room 2's floor and keeps it there: the note
// is logged once, and the screenshot describes that camera.
TEST(CamViewProgram, FixedCameraPlacedWithItsNote) {
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        auto r = tst::runSteppedIn(dir.path(), c.exe, {"-level_09"},
                                   {{"QF_WINRECT", "0,0,320,240"},
                                    {"QF_CAMVIEW", "0,150,300,0,150,1000,5"},
                                    {"QF_SHOTFRAME", "20"},
                                    {"QF_QUITFRAME", "24"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string note =
            "camview: stage 9, camera at (0 150 300) looking at (0 150 1000), room 2 (the "
            "floor under the eye) (D1004)";
        const size_t at = r.err.find(note);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("(D1004)", at + note.size()), std::string::npos) << "logged once";
        EXPECT_NE(r.err.find("video: screenshot -> screenshots/shot_000.png; stage 9 room 2 "
                             "QF_CAMVIEW=\"0,150,300,0,150,1300,0,2\""),
                  std::string::npos)
            << r.err;
    }
}

} // namespace
