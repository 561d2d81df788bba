// The overlay's test aids: the settings cycler on a fake clock with fake screenshots (the
// freeze, the shots of each row, the restore check, the quit), its random mode, and the
// scripted navigation steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/menu/frontend.h"
#include "options/options_edit.h"
#include "options/options_edit_testhooks.h"
#include "options/options_overlay.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"
#include "options/testaids.h"
#include "options_hooks.h"

namespace {

// The fake clock in milliseconds. It moves when a test or runUntilDone moves it, so the waits are
// exact and cost no real time.
u64 s_now = 0;
std::vector<std::string> s_shots;
std::vector<std::string> s_quits;
// Adds up the freeze state seen at each shot. It equals the number of shots when the stage was
// frozen, state 1, for all of them.
int s_frozenShots = 0;

u64 fakeNow() {
    return s_now;
}
// The freeze is sampled inside the hook, at the very moment of the shot; asking after the run
// would just see the released state.
void shot(const char* path) {
    s_shots.push_back(path);
    s_frozenShots += optionsSettingsCycleFreeze();
}
void quit(const char* why) {
    s_quits.push_back(why);
}
s32 frames() {
    return 17;
}

// The edit hooks count in microseconds and the cycler in milliseconds. Both are derived from
// s_now, so the two clocks cannot drift apart: 990 reads as 990000 here.
unsigned long long nowUs() {
    return s_now * 1000;
}
const OptionsEditHooks kQuiet = tst::quietEditHooks(nowUs);

// Every row's value before a run.
std::vector<double> values() {
    std::vector<double> v;
    for (int i = 0; i < optionsRowCount(); i++) {
        v.push_back(optionsRowGetValue(i));
    }
    return v;
}

// Drives the cycler by hand: the tests set its variables, note the value of each row, tick until
// it is done and compare. The values are compared exactly, so a restore that lands close to the
// old value still fails.
class Cycler : public ::testing::Test {
  protected:
    void SetUp() override {
        current_menu = MENU_FILE_SELECT;
        optionsEditSetHooks(&kQuiet);
        CycleHooks h;
        h.nowMs = fakeNow;
        h.shot = shot;
        h.quit = quit;
        h.frames = frames;
        optionsSettingsCycleSetHooksForTest(h);
        overlayInit();
        s_now = 0;
    }
    // Default-built cycler hooks and a null for the edit hooks take the fakes out again, as both
    // settings outlive the fixture.
    void TearDown() override {
        optionsSettingsCycleSetHooksForTest(CycleHooks{});
        optionsEditSetHooks(nullptr);
    }
    // Polls every 5 ms until the cycler is done (or a limit).
    static void runUntilDone(u64 limitMs) {
        // The limit is a reading of the fake clock and not a duration. It ends the loop if the
        // cycler hangs, which is why the callers check for completion or its log afterwards. On
        // return the clock stands 5 ms past the tick that finished.
        while (!optionsSettingsCycleDone() && s_now < limitMs) {
            optionsSettingsCycleTick();
            s_now += 5;
        }
    }
};

TEST_F(Cycler, UnsetDoesNothing) {
    const auto before = values();
    // A hundred ticks, 100 ms apart, cover ten seconds of the clock, so a cycler that started late
    // without its variable would be noticed.
    for (int i = 0; i < 100; i++) {
        optionsSettingsCycleTick();
        s_now += 100;
    }
    EXPECT_EQ(values(), before);
    EXPECT_EQ(optionsSettingsCycleFreeze(), 0);
    EXPECT_TRUE(s_shots.empty());
}

TEST_F(Cycler, SequentialRunWithShotsRestoresEverythingAndQuits) {
    setenv("QF_SETTINGSCYCLE", "1000", 1);
    setenv("QF_SETTINGSCYCLE_STEPMS", "10", 1);
    setenv("QF_SETTINGSCYCLE_SHOTS", "shots", 1);
    setenv("QF_SETTINGSCYCLE_QUIT", "1", 1);
    const auto before = values();
    // Ten milliseconds before the start time of 1000, so the single tick below must leave the
    // cycler waiting.
    s_now = 990;
    testing::internal::CaptureStderr();
    optionsSettingsCycleTick();
    EXPECT_TRUE(s_shots.empty()) << "before the start time";
    runUntilDone(10000000);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(optionsSettingsCycleDone(), 1);
    EXPECT_EQ(optionsSettingsCycleFailures(), 0) << err;
    EXPECT_EQ(values(), before);
    EXPECT_EQ(optionsSettingsCycleFreeze(), 0) << "no row in progress";
    EXPECT_EQ(s_frozenShots, static_cast<int>(s_shots.size())) << "every shot while the stage is frozen";
    // The first toggle row of the video page and its shots: base0, base1 and one per step.
    const int vsync = optionsRowFind("Video.VSync");
    ASSERT_GE(vsync, 0);
    char prefix[64];
    // The file name carries the row's index, padded to two digits, and its key. Building the
    // prefix from the index found above keeps the test working when rows are added or moved.
    snprintf(prefix, sizeof prefix, "shots/r%02d_Video.VSync_", vsync);
    std::vector<std::string> rowShots;
    for (const std::string& s : s_shots) {
        if (s.rfind(prefix, 0) == 0) {
            rowShots.push_back(s.substr(strlen(prefix)));
        }
    }
    // Two pictures come before the first change, then one after each step. The order matters,
    // because the list keeps the shots as they were taken.
    const std::vector<std::string> want = {"base0.ppm", "base1.ppm", "s1.ppm", "s2.ppm"};
    EXPECT_EQ(rowShots, want) << "a toggle is back at its start after two steps";
    EXPECT_NE(err.find("SETCYCLE armed: start 1000 ms, step 10 ms, window rows off"), std::string::npos)
        << err;
    EXPECT_NE(err.find("SETCYCLE row Video.VSync: changed 2 of 2 steps, restore ok"), std::string::npos)
        << err;
    EXPECT_NE(err.find("SETCYCLE done: "), std::string::npos);
    EXPECT_EQ(err.find("Video.Fullscreen "), std::string::npos) << "window rows stay out";
    EXPECT_TRUE(s_quits.empty());
    // The clock is 5 ms past the finishing tick. The last tick of this loop therefore falls 1990
    // ms after the end, still too early for the quit.
    const u64 doneAt = s_now;
    while (s_now < doneAt + 1990) {
        optionsSettingsCycleTick();
        s_now += 5;
    }
    EXPECT_TRUE(s_quits.empty()) << "2 s after the end";
    // Now 2015 ms have passed since the finishing tick, so the pause is over. The second tick
    // shows that the quit is asked for once and not repeated.
    s_now += 20;
    optionsSettingsCycleTick();
    optionsSettingsCycleTick();
    EXPECT_EQ(s_quits, std::vector<std::string>{"SETCYCLE done"});
}

TEST_F(Cycler, SliderReversesWhenItsFirstStepChangesNothing) {
    setenv("QF_SETTINGSCYCLE", "1", 1);
    setenv("QF_SETTINGSCYCLE_STEPMS", "10", 1);
    const int row = optionsRowFind("Audio.MasterVolume");
    ASSERT_GE(row, 0);
    // The row's own display range counts when it has one, which shows in uiMin and uiMax being
    // different; otherwise the top is the maximum of the config value.
    double top =
        optionsRow(row)->uiMin != optionsRow(row)->uiMax ? optionsRow(row)->uiMax : optionsRow(row)->cfgMax;
    // The row is changed with the overlay lock held, like the other direct uses of overlay state
    // in these tests. At the top a step upwards has no effect, so the cycler has to turn round.
    ov::ovLock();
    rowSetCommit(row, top, 1);
    ov::ovUnlock();
    testing::internal::CaptureStderr();
    runUntilDone(10000000);
    const std::string err = testing::internal::GetCapturedStderr();
    // One of the three steps is the lost one against the top; the two after the reversal change
    // the value. The restore must then bring the row back to the top.
    EXPECT_NE(err.find("SETCYCLE row Audio.MasterVolume: changed 2 of 3 steps, restore ok"),
              std::string::npos)
        << err;
    EXPECT_EQ(optionsRowGetValue(row), top);
}

TEST_F(Cycler, RandomModeRestoresTouchedRows) {
    setenv("QF_SETTINGSCYCLE", "1", 1);
    setenv("QF_SETTINGSCYCLE_STEPMS", "8", 1);
    // The pair is seed and number of steps. A seed of 0 is reported as 1 in the log below, and the
    // 60 steps are taken as given.
    setenv("QF_SETTINGSCYCLE_CHAOS", "0,60", 1);
    setenv("QF_SETTINGSCYCLE_SHOTS", "shots", 1);
    const auto before = values();
    testing::internal::CaptureStderr();
    runUntilDone(10000000);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(optionsSettingsCycleDone(), 1);
    EXPECT_NE(err.find("SETCYCLE chaos: seed 1, 60 steps"), std::string::npos) << err;
    EXPECT_EQ(optionsSettingsCycleFailures(), 0) << err;
    EXPECT_EQ(values(), before);
    EXPECT_TRUE(s_shots.empty()) << "no shots in random mode";
    EXPECT_EQ(optionsSettingsCycleFreeze(), 0);
}

TEST(TestSteps, ScriptedNavigation) {
    optionsOverlayTestReset();
    overlayInit();
    testing::internal::CaptureStderr();
    // While the overlay is closed, a P step prints nothing; O opens it, and a second O at the end
    // closes it again.
    optionsOverlayTestStep('P');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "closed: nothing but O";
    optionsOverlayTestStep('O');
    ASSERT_EQ(optionsOverlayIsOpen(), 1);
    testing::internal::CaptureStderr();
    optionsOverlayTestStep('P');
    // D moves from the Video header to Audio, A enters that page and B goes back. The P steps in
    // between print where the overlay stands, and the last must name the Audio header again, so
    // going back returns to the row that was entered.
    optionsOverlayTestStep('D');
    optionsOverlayTestStep('A');
    optionsOverlayTestStep('P');
    optionsOverlayTestStep('B');
    optionsOverlayTestStep('P');
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ovnav: section=(root) sel=__HdrVideo scroll=0 seat=0 vis=9"), std::string::npos)
        << err;
    EXPECT_NE(err.find("ovnav: section=__HdrAudio sel="), std::string::npos) << err;
    EXPECT_NE(err.find("ovnav: section=(root) sel=__HdrAudio"), std::string::npos) << err;
    optionsOverlayTestStep('O');
    EXPECT_EQ(optionsOverlayIsOpen(), 0);
    optionsOverlayTestReset();
}

TEST(PageTreeProbe, PassesAndKeepsThePageState) {
    optionsOverlayTestReset();
    overlayInit();
    optionsOverlayTestStep('O');
    // Moving into the second section first gives the probe a state other than the opening one, so
    // a probe that merely reset the overlay would be caught.
    optionsOverlayTestStep('D');
    optionsOverlayTestStep('A');
    // The position is copied under the overlay lock, which is released before the probe runs and
    // taken again for the comparison.
    ov::ovLock();
    const int section = ov::s_section, sel = ov::s_sel;
    ov::ovUnlock();
    testing::internal::CaptureStderr();
    EXPECT_EQ(optionsPageTreeProbe(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "[INFO ] QF_OPTIONTREEPROBE: PASS (6 roots + hub rows, Select player -> Controller, flat Key "
            "Bindings, Game holds HUD/FOV, scroll windows hit-test, Back last)"),
        std::string::npos)
        << err;
    ov::ovLock();
    EXPECT_EQ(ov::s_section, section);
    EXPECT_EQ(ov::s_sel, sel);
    ov::ovUnlock();
    optionsOverlayTestReset();
}

} // namespace
