// Row edits: each kind's step with the apply call it makes, slider positions and the drag,
// two-press section resets on a fake clock, quit and restart, and value texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "fixtures.h"
#include "mods/rommod.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "options/options_bind.h"
#include "options/options_edit.h"
#include "options/options_edit_testhooks.h"
#include "options/options_overlay.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Log of hook calls in the order they were made, one string per call with its arguments. Comparing
// the whole vector checks the number and order of calls, and an empty vector shows that nothing
// was applied.
std::vector<std::string> g_calls;
// Fake clock in microseconds, read through fakeNow. It moves when a test adds to it, so timeouts
// are exact and no test has to wait.
unsigned long long g_nowUs = 0;
int g_preset = -1; // the active preset, -1 none

void recFullscreen(int on) {
    g_calls.push_back("fullscreen " + std::to_string(on));
}
void recFullscreenMode(int ex) {
    g_calls.push_back("fullscreenMode " + std::to_string(ex));
}
void recLive(const char* key) {
    g_calls.push_back(std::string("live ") + key);
}
void recBindings() {
    g_calls.push_back("bindings");
}
void recUnlocked() {
    g_calls.push_back("unlocked");
}
void recRoster() {
    g_calls.push_back("roster");
}
void recWindow(int w, int h) {
    g_calls.push_back("window " + std::to_string(w) + "x" + std::to_string(h));
}
// Logs the request and returns 1 but leaves g_preset alone, so the active preset stays what the
// test chose even after a preset has been requested.
int recPreset(int which) {
    g_calls.push_back("preset " + std::to_string(which));
    return 1;
}
// Compares against g_preset, so with -1 the answer is 0 for both preset 0 and preset 1, which is
// the state shown as "Custom".
int fakePresetActive(int which) {
    return g_preset == which;
}
void recRestart(const char* why) {
    g_calls.push_back(std::string("restart ") + why);
}
void recQuit(const char* why) {
    g_calls.push_back(std::string("quit ") + why);
}
void recSave() {
    g_calls.push_back("save");
}
void recAudio(const char* name) {
    g_calls.push_back(std::string("audio '") + name + "'");
}
unsigned long long fakeNow() {
    return g_nowUs;
}
// The quotes make an empty name visible: choosing no mod is logged as swap ''.
void recModSwap(const char* name) {
    g_calls.push_back(std::string("swap '") + name + "'");
}
// The tag brings its own parentheses and the log line adds another pair, hence the "((next
// stage))" in the mod test.
const char* fakeSwapTag() {
    return "(next stage)";
}

// Filled by position, so the order must match the fields of OptionsEditHooks. Several entries
// share a signature, such as recFullscreen and recFullscreenMode or recRestart and recQuit;
// swapping two of those would still compile and would log the wrong name. The table lives for the
// whole program because optionsEditSetHooks is given its address.
const OptionsEditHooks kRec = {recFullscreen,    recFullscreenMode, recLive,    recBindings,
                               recUnlocked,      recRoster,         recWindow,  recPreset,
                               fakePresetActive, recRestart,        recQuit,    recSave,
                               recAudio,         fakeNow,           recModSwap, fakeSwapTag};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void. An
// unknown key is therefore reported by name, and the test goes on with the negative index.
int rowOf(const char* key) {
    const int i = optionsRowFind(key);
    EXPECT_GE(i, 0) << key;
    return i;
}
// v starts at 0, so a key that configGetValue does not fill reads as 0.
double valueOf(const char* key) {
    double v = 0;
    configGetValue(key, &v);
    return v;
}
std::string textOf(const char* key) {
    char buf[64];
    optionsRowValueText(rowOf(key), buf, sizeof buf);
    return buf;
}

// Puts the recording hooks and the fake clock in place for each test, so edits can be checked
// through the stored value and g_calls without touching a real window or quitting the program.
class OptionsEdit : public testing::Test {
  protected:
    // The log is cleared after overlayInit, so nothing from the setup counts as a call of the
    // test. The clock starts at 50 s rather than 0, and a reset armed by an earlier test is
    // cleared because the armed row outlives a fixture object.
    void SetUp() override {
        overlayInit();
        g_calls.clear();
        g_nowUs = 50000000;
        g_preset = -1;
        optionsEditSetHooks(&kRec);
        optionsResetClear();
        current_menu = MENU_RUN_STAGE;
    }
    // Takes the recorder out again, so code running after this test does not keep writing to
    // g_calls.
    void TearDown() override { optionsEditSetHooks(nullptr); }
};

// Each case stores a start value, presses an arrow once and checks both the new value and the
// exact hook calls. An empty call list is a real expectation: the value may change, as the volume
// does from 50 to 45, while no hook is called.
TEST_F(OptionsEdit, EachKindStepsAndAppliesItsKey) {
    struct Case {
        const char* key;
        double start;
        int dir;
        double want;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Texture filter cycles Nearest, Bilinear, Trilinear, 3-point (values 0, 1, 3, 2).
        {"Video.TextureFilter", 0, -1, 2, {"live Video.TextureFilter"}},
        {"Video.TextureFilter", 3, 1, 2, {"live Video.TextureFilter"}},
        {"Video.TextureFilter", 2, 1, 0, {"live Video.TextureFilter"}},
        // Frame-rate caps wrap; an unlisted cap counts as the first entry.
        {"Video.FpsCap", 240, 1, -1, {"live Video.FpsCap"}},
        {"Video.FpsCap", 75, 1, 30, {"live Video.FpsCap"}},
        {"Video.FpsCap", -1, -1, 240, {"live Video.FpsCap"}},
        // Anti-aliasing needs a restart: stored, not applied.
        {"Video.MSAA", 16, 1, 1, {}},
        {"Video.MSAA", 3, 1, 2, {}},
        {"Video.MSAA", 1, -1, 16, {}},
        // The crosshair colour arrows swap the original and the custom colour.
        {"Video.CrosshairColor", 0, 1, 8, {"live Video.CrosshairColor"}},
        {"Video.CrosshairColor", 8, -1, 0, {"live Video.CrosshairColor"}},
        {"Video.CrosshairColor", 3, -1, 8, {"live Video.CrosshairColor"}},
        // Enumerations wrap over the registered range.
        {"Video.AspectMode", 3, 1, 0, {"live Video.AspectMode"}},
        {"Video.AspectMode", 0, -1, 3, {"live Video.AspectMode"}},
        {"Video.AspectMode", 1, 1, 2, {"live Video.AspectMode"}},
        // Toggles flip whatever the direction.
        {"Video.Fullscreen", 0, -1, 1, {"fullscreen 1"}},
        {"Video.FullscreenMode", 1, 1, 0, {"fullscreenMode 0"}},
        {"Game.AllUnlocked", 0, 1, 1, {"unlocked"}},
        {"Game.CutContent", 1, 1, 0, {"roster"}},
        {"Game.MissionTimer", 0, 1, 1, {}},
        {"Input.CrouchMode", 0, 1, 1, {"bindings"}},
        // Sliders step and clamp; an unchanged value applies nothing.
        {"Audio.MasterVolume", 50, -1, 45, {}},
        {"Audio.MasterVolume", 100, 1, 100, {}},
        {"Video.DrawDistance", 200, 1, 225, {"live Video.DrawDistance"}},
        {"Video.DrawDistance", 800, 1, 800, {}},
        // Field of view: the next whole multiple of 5 degrees (value x 0.6).
        {"Video.FovScale", 100, 1, 325.0 / 3.0, {"live Video.FovScale"}},
        {"Video.FovScale", 100, -1, 275.0 / 3.0, {"live Video.FovScale"}},
        {"Video.FovScale", 103, 1, 325.0 / 3.0, {"live Video.FovScale"}},
        {"Video.FovScale", 103, -1, 100, {"live Video.FovScale"}},
    };
    for (const Case& c : cases) {
        // ASSERT stops at a key or start value the config refuses; otherwise the step would begin
        // from some other value and fail misleadingly.
        ASSERT_TRUE(configSetValue(c.key, c.start)) << c.key;
        // Cleared after the start value is stored, so the comparison covers the calls of the one
        // step below.
        g_calls.clear();
        optionsRowAdjust(rowOf(c.key), c.dir);
        // A tolerance is needed because field of view steps are thirds: 65 degrees is 65 / 0.6 =
        // 108.333.
        EXPECT_NEAR(valueOf(c.key), c.want, 0.001) << c.key << " from " << c.start << " by " << c.dir;
        EXPECT_EQ(g_calls, c.calls) << c.key << " from " << c.start << " by " << c.dir;
    }
}

// Commits values directly, without the step grid: 42.6 becomes 43 and not the nearest multiple of
// 5, which would be 45.
TEST_F(OptionsEdit, CommitClampsToTheShownRangeAndRoundsIntegers) {
    const struct {
        const char* key;
        double set, want;
    } cases[] = {
        {"Video.DrawDistance", 50, 100},   // the shown range starts at 100
        {"Video.DrawDistance", 9999, 800}, //
        {"Audio.MasterVolume", 42.6, 43},  // integers round to nearest
        {"Audio.MasterVolume", -5, 0},     //
        {"Input.RumbleScale", 0.35, 0.35}, // a float keeps its fraction
    };
    for (const auto& c : cases) {
        rowSetCommit(rowOf(c.key), c.set, 1);
        EXPECT_NEAR(valueOf(c.key), c.want, 0.0001) << c.key << " " << c.set;
    }
}

TEST_F(OptionsEdit, SliderFractionsPutMinusOneInTheMiddleOfARangeAcrossIt) {
    const struct {
        double lo, hi, v, f;
    } cases[] = {
        {0, 100, 25, 0.25}, {0, 100, -3, 0},   {0, 100, 140, 1}, {-5, 15, -5, 0}, {-5, 15, -3, 0.25},
        {-5, 15, -1, 0.5},  {-5, 15, 7, 0.75}, {-5, 15, 15, 1},  {-1, 9, 4, 0.5}, // -1 at the end: linear
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(sliderFractionIn(c.lo, c.hi, c.v), c.f) << c.lo << ".." << c.hi << " @" << c.v;
        // The way back is checked strictly inside the bar. Values such as -3 and 140 on 0..100
        // were clamped to an end, so their fraction cannot give them back.
        if (c.f > 0 && c.f < 1) {
            EXPECT_DOUBLE_EQ(sliderValueIn(c.lo, c.hi, c.f), c.v) << c.lo << ".." << c.hi << " f" << c.f;
        }
    }
    EXPECT_DOUBLE_EQ(sliderValueIn(-5, 15, -0.2), -5); // a fraction below 0 gives the minimum
}

// The bar runs from x = 100 to x = 200, so one pixel is one percent, and the result is rounded to
// the row's step of 5: 153 is 53, nearest to 55, while 152 is 52, nearest to 50. Positions left or
// right of the bar give 0 and 100.
TEST_F(OptionsEdit, SliderFollowsTheBarSnappedToItsStep) {
    const int row = rowOf("Audio.MasterVolume");
    const struct {
        double x, want;
    } cases[] = {{150, 50}, {153, 55}, {152, 50}, {90, 0}, {260, 100}, {100, 0}, {200, 100}};
    for (const auto& c : cases) {
        sliderSetFromBar(row, c.x, 100, 200);
        EXPECT_EQ(valueOf("Audio.MasterVolume"), c.want) << c.x;
    }
    // Ends the drag that the sliderSetFromBar calls began, so it does not carry over into the next
    // test.
    optionsRowCommit(row);
}

// The editing operations by table index, with values worked by hand from the row table: a
// fraction of the bar snapped to the row's step, the reset rows, the binding capture, and the
// neutral answer for an index outside the table.
TEST_F(OptionsEdit, ByIndexOperations) {
    const struct {
        const char* key;
        double start, f, want;
    } fractions[] = {
        {"Video.DrawDistance", 200, 0.5, 450},   // 100 + 700 x 0.5
        {"Video.DrawDistance", 200, 0.52, 475},  // 464 is nearest 19 x 25
        {"Video.DrawDistance", 200, 1.2, 800},   // past the end
        {"Video.DrawDistance", 200, -1, 100},    // below 0: the minimum
        {"Video.FovScale", 120, 0.5, 100},       // 50 + 100 x 0.5 = 12 steps of 25/3
        {"Video.FovScale", 120, 0.26, 75},       // 76 is nearest 9 x 25/3
        {"Audio.MasterVolume", 20, 0.53, 55},    // 53 is nearest 11 x 5
        {"Video.VSync", 1, 0, 1},                // a toggle has no bar
        {"Input.PadDeadzoneL", 7500, 0.1, 3000}, // 0-30000, step 300
    };
    for (const auto& c : fractions) {
        // The start value differs from the wanted one except for the toggle, where staying at 1 is
        // the point: a fraction of 0 must not switch it off.
        configSetValue(c.key, c.start);
        g_calls.clear();
        optionsRowSetFraction(rowOf(c.key), c.f);
        EXPECT_NEAR(valueOf(c.key), c.want, 0.001) << c.key << " at " << c.f;
        // Setting a fraction acts like a drag, and the commit is what ends it: afterwards no row
        // may be left as the dragged one.
        optionsRowCommit(rowOf(c.key));
        EXPECT_EQ(optionsDragRow(), -1) << c.key;
    }

    // The reset rows sit beside other rows whose keys also begin with two underscores, so the
    // answer cannot come from that prefix alone.
    const struct {
        const char* key;
        int reset;
    } resets[] = {{"__ResetVideo", 1}, {"__ResetBindings", 1}, {"__ResetGame", 1},
                  {"__BackVideo", 0},  {"__HdrVideo", 0},      {"Video.VSync", 0}};
    for (const auto& c : resets) {
        EXPECT_EQ(optionsRowIsReset(rowOf(c.key)), c.reset) << c.key;
    }

    // A keyboard binding and a pad binding show different prompts, and the prompt replaces the
    // row's usual value text while the capture runs.
    const struct {
        const char* key;
        const char* text; // while its capture runs
    } binds[] = {{"Input.Bind.Fire", "Press a key..."}, {"Input.Pad.Fire", "Press a button..."}};
    for (const auto& c : binds) {
        optionsRowBeginBind(rowOf(c.key));
        EXPECT_EQ(optionsBindingCaptureRow(), rowOf(c.key)) << c.key;
        EXPECT_EQ(textOf(c.key), c.text);
        // Drops the running capture, so the next case, and the check on a plain setting below,
        // start with none.
        optionsBindTestReset();
    }
    optionsRowBeginBind(rowOf("Video.VSync"));
    EXPECT_EQ(optionsBindingCaptureRow(), -1) << "no capture on a setting";

    configSetValue("Video.DrawDistance", 300);
    // The two nearest indexes outside the table, one before the first row and one past the last.
    for (const int outside : {-1, kOptionsRowCount}) {
        // Starts as "x" so that the check for an empty string proves the buffer was written and
        // not merely left alone.
        char text[16] = "x";
        optionsRowValueText(outside, text, sizeof text);
        EXPECT_STREQ(text, "") << outside;
        EXPECT_EQ(optionsRowIsReset(outside), 0) << outside;
        g_calls.clear();
        optionsRowAdjust(outside, 1);
        optionsRowSetFraction(outside, 0.5);
        optionsRowCommit(outside);
        optionsRowActivateReset(outside);
        optionsRowBeginBind(outside);
        EXPECT_EQ(optionsBindingCaptureRow(), -1) << outside;
        EXPECT_EQ(optionsResetArmedRow(), -1) << outside;
        EXPECT_TRUE(g_calls.empty()) << outside;
    }
    // The value set before the loop must have survived the step, fraction and commit calls on both
    // outside indexes.
    EXPECT_EQ(valueOf("Video.DrawDistance"), 300);
}

// The first press arms the row, and a second within 3,000,000 us carries out the reset. A press
// after that limit counts as a new first press with its own 3 s. Here the presses come at 50 s,
// 53.000001 s and 56.000001 s: the second is 1 us late and arms again, the third is exactly on the
// limit and resets.
TEST_F(OptionsEdit, ResetAsksForASecondPressWithinThreeSeconds) {
    const int reset = rowOf("__ResetVideo");
    // Each value differs from the one expected after the reset, apart from the frame-rate cap,
    // which has to keep its 60.
    configSetValue("Video.FpsCap", 60);
    configSetValue("Video.Fullscreen", 1);
    configSetValue("Video.MSAA", 8);
    configSetValue("Video.DrawDistance", 500);

    // One capture spans all three presses, since gtest allows a single stderr capture at a time;
    // the armed message and the final one are both looked up in it.
    testing::internal::CaptureStderr();
    optionsRowAdjust(reset, 1);
    EXPECT_EQ(optionsResetArmedRow(), reset);
    EXPECT_EQ(textOf("__ResetVideo"), "Confirm");
    EXPECT_EQ(valueOf("Video.MSAA"), 8);

    // Too late: armed again, nothing reset.
    g_nowUs += 3000001;
    optionsRowAdjust(reset, 1);
    EXPECT_EQ(optionsResetArmedRow(), reset);
    EXPECT_EQ(valueOf("Video.MSAA"), 8);

    // In time (exactly 3 s counts).
    g_nowUs += 3000000;
    g_calls.clear();
    // The left arrow confirms as well as the right one: on a reset row the direction does not
    // matter.
    optionsRowAdjust(reset, -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(optionsResetArmedRow(), -1);
    EXPECT_EQ(textOf("__ResetVideo"), "");
    EXPECT_EQ(valueOf("Video.MSAA"), 2);
    EXPECT_EQ(valueOf("Video.DrawDistance"), 200);
    EXPECT_EQ(valueOf("Video.Fullscreen"), 0);
    EXPECT_EQ(valueOf("Video.FpsCap"), 60); // the cap is kept
    // Contains rather than an exact list: the reset applies a whole section, and this test fixes
    // just the full-screen call among whatever else is logged.
    EXPECT_THAT(g_calls, testing::Contains("fullscreen 0"));
    for (const std::string& c : g_calls) {
        EXPECT_THAT(c, testing::Not(HasSubstr("window"))) << "the window size is kept";
    }
    EXPECT_THAT(log, HasSubstr("optionsoverlay: section reset 'VIDEO' armed (confirm within 3 s)"));
    EXPECT_THAT(log, HasSubstr("optionsoverlay: section reset 'VIDEO': 0 file row(s), "));
}

// optionsResetMaintain takes the selected row and drops an armed reset for either of two reasons:
// the time has run out, or the selection is on another row. The clock stands still in the second
// half, so there the changed row alone must disarm it.
TEST_F(OptionsEdit, ArmedResetExpiresWhenTheSelectionLeavesOrTimeRunsOut) {
    const int reset = rowOf("__ResetGame");
    optionsRowActivateReset(reset);
    optionsResetMaintain(reset);
    EXPECT_EQ(optionsResetArmedRow(), reset);
    g_nowUs += 3000001;
    optionsResetMaintain(reset);
    EXPECT_EQ(optionsResetArmedRow(), -1);
    optionsRowActivateReset(reset);
    optionsResetMaintain(reset - 1);
    EXPECT_EQ(optionsResetArmedRow(), -1);
}

// Quit and restart save before they make their request, so settings are stored before the program
// goes down; the compared order enforces this. Display mode steps between preset 0 and preset 1.
// With neither active, the right arrow asks for 0 and the left arrow for 1.
TEST_F(OptionsEdit, QuitRestartAndDisplayModeRequests) {
    const struct {
        const char* key;
        int dir;
        int preset;
        std::vector<std::string> calls;
    } cases[] = {
        {"__QuitToDesktop", -1, -1, {"save", "quit Quit to desktop"}},
        {"__RestartGame", 1, -1, {"save", "restart Restart game"}},
        {"__DisplayMode", 1, 0, {"preset 1"}},
        {"__DisplayMode", -1, 1, {"preset 0"}},
        {"__DisplayMode", 1, -1, {"preset 0"}},
        {"__DisplayMode", -1, -1, {"preset 1"}},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        g_preset = c.preset;
        // Captured and thrown away, which keeps the rows' log lines out of the test output.
        testing::internal::CaptureStderr();
        optionsRowAdjust(rowOf(c.key), c.dir);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_calls, c.calls) << c.key << " " << c.dir << " preset " << c.preset;
    }
}

// On a key-binding row the arrows choose which of its two keys is shown and edited, slot 0 as
// "Primary: " and slot 1 as "Secondary: ".
TEST_F(OptionsEdit, BindingRowsSwapTheirSlot) {
    for (int i = 0; i < optionsRowCount(); i++) {
        // r points at the live row, so bindSlot read through it after each optionsRowAdjust shows
        // the change without fetching the row again.
        const Row* r = optionsRow(i);
        if (r->kind == ROW_KEYBIND) {
            EXPECT_EQ(r->bindSlot, 0);
            optionsRowAdjust(i, 1);
            EXPECT_EQ(r->bindSlot, 1);
            EXPECT_THAT(textOf(r->key), testing::StartsWith("Secondary: "));
            optionsRowAdjust(i, -1);
            EXPECT_EQ(r->bindSlot, 0);
            EXPECT_THAT(textOf(r->key), testing::StartsWith("Primary: "));
            // One key-binding row is enough, and its slot is back at 0 by now. Reaching the end of
            // the loop means that no such row exists, which fails below.
            return;
        }
    }
    FAIL() << "no key-binding row";
}

// The stored number is turned into the unit the player reads: 7500 of the 30000 dead zone range is
// 25%, a field of view of 325/3 x 0.6 is 65 degrees, and a draw distance of 225 is 2.25x, while
// 200 keeps a single decimal as 2.0x.
TEST_F(OptionsEdit, ValueTexts) {
    // The display mode row has no stored value; its text comes from the active preset, here 1,
    // "Original console".
    g_preset = 1;
    const struct {
        const char* key;
        double value;
        const char* text;
    } cases[] = {
        {"Video.FpsCap", 0, "Uncapped"},
        {"Video.FpsCap", 144, "144 FPS"},
        {"Video.MSAA", 1, "None"},
        {"Video.MSAA", 4, "4x"},
        {"Video.TextureFilter", 2, "3-point"},
        {"Video.Fullscreen", 1, "On"},
        {"Audio.MasterVolume", 55, "55%"},
        {"Input.PadDeadzoneL", 7500, "25%"},
        {"Video.DrawDistance", 200, "2.0x"},
        {"Video.DrawDistance", 225, "2.25x"},
        {"Input.RumbleScale", 0.35, "35%"},
        {"Game.ScreenShakeIntensity", 1.7, "170%"},
        {"Input.MouseSensitivity", 150, "1.5x"},
        {"Input.PadLookSmooth", 3, "30%"},
        {"Video.FovScale", 325.0 / 3, "65 deg"},
        {"Input.GyroDeadzone", 4, "4 deg/s"},
        {"Video.CrosshairColor", 8, "Custom"},
        {"__DisplayMode", 0, "Original console"},
    };
    for (const auto& c : cases) {
        // Keys starting with an underscore name rows without a config value, so there is nothing
        // to store for them.
        if (c.key[0] != '_') {
            configSetValue(c.key, c.value);
        }
        EXPECT_EQ(textOf(c.key), c.text) << c.key << " " << c.value;
    }
}

// Copies the first d.n labels into strings, so the result can be compared with ElementsAre and
// does not depend on the list staying open.
std::vector<std::string> labelsOf(const OptionsDropDown& d) {
    std::vector<std::string> out;
    for (int k = 0; k < d.n; k++) {
        out.push_back(d.labels[k]);
    }
    return out;
}

// The list is in display order while the config holds values, so index and value differ: the
// stored 3 is "Trilinear" at index 2, and confirming index 3, "3-point", stores 2.
TEST_F(OptionsEdit, DropDownListsTheRowsEntriesAndStoresTheConfirmedOne) {
    configSetValue("Video.TextureFilter", 3);
    optionsResetClear();
    // Arms a reset first, so that the check after ddOpen has something to disarm.
    optionsRowActivateReset(rowOf("__ResetVideo"));
    testing::internal::CaptureStderr();
    ddOpen(rowOf("Video.TextureFilter"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("optionsoverlay: dropdown 'Texture filter' opened (4 items)"));
    EXPECT_EQ(optionsResetArmedRow(), -1) << "opening a list disarms the reset";
    // d is a copy taken at this moment. It does not follow later moves, which is why the checks
    // after ddMove call optionsDropDown again.
    OptionsDropDown d = optionsDropDown();
    EXPECT_EQ(d.row, rowOf("Video.TextureFilter"));
    EXPECT_THAT(labelsOf(d), ElementsAre("Nearest", "Bilinear", "Trilinear", "3-point"));
    EXPECT_EQ(d.cur, 2);
    EXPECT_EQ(d.sel, 2);
    ddMove(1);
    ddMove(1); // no wrap
    EXPECT_EQ(optionsDropDown().sel, 3);
    g_calls.clear();
    ddConfirm(optionsDropDown().sel);
    EXPECT_EQ(valueOf("Video.TextureFilter"), 2);
    EXPECT_EQ(g_calls, std::vector<std::string>{"live Video.TextureFilter"});
    EXPECT_EQ(optionsDropDown().row, -1);

    // An entry outside the list only closes it.
    configSetValue("Video.MSAA", 3);
    ddOpen(rowOf("Video.MSAA"));
    d = optionsDropDown();
    EXPECT_THAT(labelsOf(d), ElementsAre("None", "2x", "4x", "8x", "16x"));
    // cur marks the entry that matches the stored value and is -1 when none does; sel, the
    // highlight, then falls back to the first entry.
    EXPECT_EQ(d.cur, -1) << "3 is not listed";
    EXPECT_EQ(d.sel, 0);
    ddConfirm(99);
    EXPECT_EQ(optionsDropDown().row, -1);
    EXPECT_EQ(valueOf("Video.MSAA"), 3);
}

// The list shows nine entries at a time, and top is the first one shown. Eight frame-rate caps
// fit, so top stays 0 even with the last one highlighted. Of the 18 sizes, highlight 10 needs
// entries 2 to 10, and moving to 11 shifts the window to 3 to 11.
TEST_F(OptionsEdit, DropDownWindowFollowsTheHighlight) {
    configSetValue("Video.FpsCap", 240);
    ddOpen(rowOf("Video.FpsCap"));
    OptionsDropDown d = optionsDropDown();
    ASSERT_EQ(d.n, 8);
    EXPECT_THAT(labelsOf(d)[0], testing::StartsWith("Auto ("));
    EXPECT_EQ(labelsOf(d)[7], "240 FPS");
    EXPECT_EQ(d.cur, 7);
    EXPECT_EQ(d.top, 0);
    // -1 is outside the list, so this closes it without storing a cap before the next list is
    // opened.
    ddConfirm(-1);

    // 18 window sizes on a 3840 x 2160 desktop, the 11th selected: the window starts 8 above.
    optionsResolutionBuild(3840, 2160, 1600, 900);
    ASSERT_EQ(optionsResolutionCount(), 18);
    ddOpen(rowOf("__Resolution"));
    d = optionsDropDown();
    ASSERT_EQ(d.row, rowOf("__Resolution"));
    EXPECT_EQ(d.sel, 10);
    EXPECT_EQ(d.top, 2);
    ddMove(1);
    EXPECT_EQ(optionsDropDown().top, 3);
    // More moves than the 11 needed to get from entry 11 to entry 0, so the extra ones also show
    // that the highlight stops at the top instead of wrapping.
    for (int k = 0; k < 20; k++) {
        ddMove(-1);
    }
    EXPECT_EQ(optionsDropDown().sel, 0);
    EXPECT_EQ(optionsDropDown().top, 0);
    g_calls.clear();
    ddConfirm(1);
    // The expected size is asked from the resolution list itself, so the check ties the confirmed
    // index to the size at that index without fixing numbers here.
    int w = 0;
    int h = 0;
    optionsResolutionAt(1, &w, &h);
    EXPECT_EQ(g_calls, std::vector<std::string>{"window " + std::to_string(w) + "x" + std::to_string(h)});
    EXPECT_EQ(optionsResolutionSelected(), 1);

    // Display mode: "Custom" applies nothing.
    const struct {
        int entry;
        std::vector<std::string> calls;
    } modes[] = {{0, {"preset 0"}}, {1, {"preset 1"}}, {2, {}}};
    for (const auto& m : modes) {
        ddOpen(rowOf("__DisplayMode"));
        EXPECT_THAT(labelsOf(optionsDropDown()), ElementsAre("Modern", "Original console", "Custom"));
        // Holds in each round, since recPreset does not change g_preset.
        EXPECT_EQ(optionsDropDown().cur, 2) << "no preset active";
        g_calls.clear();
        ddConfirm(m.entry);
        EXPECT_EQ(g_calls, m.calls) << m.entry;
    }
}

// Choosing a mod stores its name, requests the swap and then saves, in that order; the arrows and
// the drop-down list must both do this.
TEST_F(OptionsEdit, ModRowStepsThroughNoneAndTheModsAndRequestsTheSwap) {
    tst::DataFolder folder;
    // Created in reverse order, so that finding "alpha" first shows the names are sorted rather
    // than listed as they were made.
    for (const char* name : {"beta", "alpha"}) {
        const std::string dir = folder.data(std::string("mods/") + name + "/.import");
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(tst::writeFile(dir + "/mod.json", "{}"));
    }
    const int row = rowOf("__Mod");
    // Entries: None, alpha, beta (sorted); arrows wrap.
    const struct {
        const char* from;
        int dir;
        const char* to;
        const char* log;
    } cases[] = {
        {"", 1, "alpha", "optionsoverlay: mod -> \"alpha\" ((next stage))"},
        {"alpha", 1, "beta", "optionsoverlay: mod -> \"beta\" ((next stage))"},
        {"beta", 1, "", "optionsoverlay: mod -> \"None\" ((next stage))"},
        {"", -1, "beta", "optionsoverlay: mod -> \"beta\" ((next stage))"},
    };
    for (const auto& c : cases) {
        // The configured name is the row's starting point and is set before the log is cleared, so
        // the two expected calls come from the arrow press.
        rommodSetConfiguredName(c.from);
        g_calls.clear();
        testing::internal::CaptureStderr();
        optionsRowAdjust(row, c.dir);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(rommodConfiguredName(), c.to) << c.from << " " << c.dir;
        EXPECT_EQ(g_calls, (std::vector<std::string>{std::string("swap '") + c.to + "'", "save"})) << c.from;
        EXPECT_THAT(log, testing::HasSubstr(c.log));
    }
    // The list's entry 2 is "beta"; entry 0 is none.
    for (const auto& [entry, name] : std::vector<std::pair<int, std::string>>{{2, "beta"}, {0, ""}}) {
        // Starts from "alpha", which is neither of the entries confirmed here, so each
        // confirmation is a real change.
        rommodSetConfiguredName("alpha");
        testing::internal::CaptureStderr();
        ddOpen(row);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(optionsDropDown().n, 3);
        g_calls.clear();
        ddConfirm(entry);
        EXPECT_EQ(rommodConfiguredName(), name);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"swap '" + name + "'", "save"})) << entry;
    }
    // The configured name is global and would outlast this test, while the mods it refers to
    // belong to this test's own data folder.
    rommodSetConfiguredName("");
}

} // namespace
