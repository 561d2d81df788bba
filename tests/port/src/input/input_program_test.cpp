// The JP program on a synthetic cartridge starts the input layer, and replays its own
// recording of a scripted stage start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

TEST(InputProgram, StartLogsInputReady) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), tst::kCartJpn));
    tst::ProcessOptions opt;
    opt.cwd = dir.path();
    opt.setEnv = {{"QF_QUITFRAME", "5"}};
    opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
    auto r = tst::runStepped({TAMRO_SYNTH_JPN_EXE}, opt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[INFO ] input: ready (mask=0x1, 1 controller(s), aimSpeed=16)"), std::string::npos)
        << r.err;
    EXPECT_LT(r.err.find("input: ready"), r.err.find("starting game")) << r.err;
    // The first start migrates the bindings and saves them.
    EXPECT_NE(r.err.find("input: migrated binds to visible PC keyboard/mouse slots"), std::string::npos)
        << r.err;
    const std::string ini = tst::readFile(dir.file("data/tamro.ini"));
    EXPECT_NE(ini.find("BindingsVersion"), std::string::npos) << ini;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        out.push_back(l);
    }
    return out;
}

// Stage 9 driven by a script with mouse motion and buttons is recorded; a second run replays
// the recording and records again: every line it played comes out the same, the mouse,
// capture and look-scale fields included.
TEST(InputProgram, ReplayOfARecordingReproducesItsLines) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), tst::kCartJpn));
    const std::string rec1 = dir.file("rec1.txt");
    const std::string rec2 = dir.file("rec2.txt");
    auto run = [&](std::map<std::string, std::string> env) {
        env["QF_QUITFRAME"] = "40";
        env["SDL_VIDEODRIVER"] = "offscreen";
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = std::move(env);
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        return tst::runStepped({TAMRO_SYNTH_JPN_EXE, "-level_09"}, opt);
    };
    auto r1 = run({{"QF_INPUTSCRIPT", "3:MDX12,MDY-4;8:MDX-6,MLB1;14:A,MRB1;20:MDX0,SUP;26:SNONE"},
                   {"QF_INPUTSCRIPT_MOUSERATE", "1"},
                   {"QF_INPUTRECORD", rec1}});
    ASSERT_EQ(r1.exitCode, 0) << r1.err;
    EXPECT_NE(r1.err.find("QF_INPUTRECORD " + rec1 + ": recording"), std::string::npos) << r1.err;
    const std::vector<std::string> first = lines(tst::readFile(rec1));
    ASSERT_GE(first.size(), 20u) << r1.err;
    // The scripted mouse shows in the recording: motion, buttons and the capture flag.
    bool motion = false;
    bool buttons = false;
    for (const std::string& l : first) {
        std::istringstream f(l);
        std::string field[15];
        for (std::string& x : field) {
            f >> x;
        }
        motion |= field[10] != "0.0000";
        buttons |= field[12] == "1" && (std::stoul(field[13], nullptr, 16) & 4) != 0;
    }
    EXPECT_TRUE(motion) << tst::readFile(rec1);
    EXPECT_TRUE(buttons) << tst::readFile(rec1);

    auto r2 = run({{"QF_INPUTREPLAY", rec1}, {"QF_INPUTRECORD", rec2}});
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    EXPECT_NE(r2.err.find("QF_INPUTREPLAY " + rec1 + ": playing"), std::string::npos) << r2.err;
    const std::vector<std::string> second = lines(tst::readFile(rec2));
    // The runs need not poll equally often: compare the lines both have.
    const size_t n = std::min(first.size(), second.size());
    ASSERT_GE(n, 20u);
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(second[i], first[i]) << "line " << i + 1;
    }
}

} // namespace
