// The overlay's test aids in both programs on a synthetic cartridge: GAME opened at start-up,
// the page-tree self-test, and a settings cycler run that quits by itself and leaves the
// settings file as it found it.
#include <gtest/gtest.h>

#include <string>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

struct Program {
    const char* exe;
    char country;
};
const Program kPrograms[] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn}, {TAMRO_SYNTH_PAL_EXE, tst::kCartPal}};

TEST(TestAidsProgram, GamePageAtStartUpAndPageTreePasses) {
    for (const Program& p : kPrograms) {
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), p.country));
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = {{"QF_QUITFRAME", "20"},
                      {"QF_OPTIONSOVERLAY", "6"},
                      {"QF_OPTIONTREEPROBE", "1"},
                      {"QF_PRESETPROBE", "1"}};
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        const auto r = tst::runStepped({p.exe}, opt);
        EXPECT_EQ(r.exitCode, 0) << p.exe << "\n" << r.err;
        EXPECT_NE(r.err.find("optionsoverlay: auto-opened (QF_OPTIONSOVERLAY=6)"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("optionsoverlay: opened GAME"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("QF_OPTIONTREEPROBE: PASS"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("QF_PRESETPROBE: PASS"), std::string::npos) << r.err;
    }
}

// A cycler run walks every row, a step every 2 ms of the console's clock (a frame's ticks
// apart, stepped by frame): one program per test.
void cyclerRun(const Program& p) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), p.country));
    tst::ProcessOptions first;
    first.cwd = dir.path();
    first.setEnv = {{"QF_QUITFRAME", "5"}, {"QF_WINRECT", "0,0,320,240"}};
    first.timeoutSeconds = tst::kSteppedTimeoutSeconds;
    const auto r0 = tst::runStepped({p.exe}, first);
    ASSERT_EQ(r0.exitCode, 0) << r0.err;
    const std::string ini = tst::readFile(dir.file("data/tamro.ini"));
    ASSERT_FALSE(ini.empty());

    tst::ProcessOptions opt;
    opt.cwd = dir.path();
    opt.setEnv = {{"QF_SETTINGSCYCLE", "1"},
                  {"QF_SETTINGSCYCLE_STEPMS", "2"},
                  {"QF_SETTINGSCYCLE_QUIT", "1"},
                  {"QF_WINRECT", "0,0,320,240"}}; // the window manager may move a window
    opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
    const auto r = tst::runStepped({p.exe}, opt);
    EXPECT_EQ(r.exitCode, 0) << p.exe << "\n" << r.err;
    EXPECT_NE(r.err.find("SETCYCLE done: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 0 restore failures,"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("restore FAIL"), std::string::npos) << r.err;
    EXPECT_EQ(tst::readFile(dir.file("data/tamro.ini")), ini) << p.exe;
}

TEST(TestAidsProgram, SettingsCyclerQuitsAndLeavesTheSettingsFileJpn) {
    cyclerRun(kPrograms[0]);
}

TEST(TestAidsProgram, SettingsCyclerQuitsAndLeavesTheSettingsFilePal) {
    cyclerRun(kPrograms[1]);
}

} // namespace
