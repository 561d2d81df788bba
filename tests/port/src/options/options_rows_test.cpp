// The overlay's row table: its shape, the binding to the registry, titles and seats, and the
// rows each page lists under the settings that hide or show them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/config.h"
#include "game/menu/frontend.h"
#include "input/input.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"

namespace {

using testing::HasSubstr;

// The HD switch belongs to a module this program does not link yet; registered here as that
// module does, before the table is bound.
int s_kelmHd = 0;
// The initialiser runs during static initialisation, so the key is in the registry before gtest
// starts a test, whichever test is first to call overlayInit.
const int s_kelmRegistered = [] {
    configRegisterInt("Mod.KelmHd", &s_kelmHd, 0, 1);
    return 1;
}();

// Returns the keys the overlay lists on one page, in listing order. A null header selects section
// -1, the root page. It switches the overlay's own section and rebuilds its list, so the settings
// that decide which rows appear must be set before the call.
std::vector<std::string> listOf(const char* header) {
    overlayInit();
    // The section, the count and the index list are shared globals, so the lock is held from the
    // change of section until the root page is back.
    ov::ovLock();
    ov::s_section = header ? optionsRowFind(header) : -1;
    overlayUpdateVisible();
    std::vector<std::string> keys;
    for (int p = 0; p < ov::s_visN; p++) {
        keys.push_back(optionsRow(ov::s_visIdx[p])->key);
    }
    // Going back to the root under the same lock keeps this page from leaking into a later test.
    // The keys are already copied into strings, so the rebuild cannot alter the result.
    ov::s_section = -1;
    overlayUpdateVisible();
    ov::ovUnlock();
    return keys;
}

bool has(const std::vector<std::string>& v, const char* key) {
    for (const std::string& k : v) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

TEST(OptionsRows, TableShapeAndRootPage) {
    // The indices below are tied to this table: a row added or removed shifts those after it, and
    // the last index, 157, with them.
    ASSERT_EQ(optionsRowCount(), 158);
    struct Case {
        int index;
        const char* key;
        int hub;
    };
    // __SepHub, __QuitToDesktop and __RestartGame carry the hub flag and stand on the root page
    // below; __BackGame and __TolvFile do not and are missing there. Headers reach the root page
    // with the flag at 0.
    const Case cases[] = {{0, "__HdrVideo", 0},       {28, "__HdrAudio", 0},      {36, "__HdrMouse", 0},
                          {50, "__HdrSelPlayerC", 0}, {57, "__HdrController", 0}, {88, "__HdrBindings", 0},
                          {108, "__HdrGame", 0},      {152, "__SepHub", 1},       {153, "__QuitToDesktop", 1},
                          {154, "__RestartGame", 1},  {156, "__BackGame", 0},     {157, "__TolvFile", 0}};
    for (const Case& c : cases) {
        ASSERT_NE(optionsRow(c.index), nullptr);
        EXPECT_STREQ(optionsRow(c.index)->key, c.key) << c.index;
        EXPECT_EQ(optionsRow(c.index)->hub, c.hub) << c.index;
    }
    // Root order is not table order: __HdrGame (row 108) comes before __HdrBindings (row 88).
    // __HdrController is left out; its parent is __HdrSelPlayerC, not the root.
    const std::vector<std::string> root = {"__HdrVideo",      "__HdrAudio",      "__HdrMouse",
                                           "__HdrSelPlayerC", "__HdrGame",       "__HdrBindings",
                                           "__SepHub",        "__QuitToDesktop", "__RestartGame"};
    EXPECT_EQ(listOf(nullptr), root);
    // The argument counts root headers from 0, so 4 is __HdrGame. There are six, 0 to 5, and 6
    // gives -1 although the root page goes on with rows that are not headers.
    EXPECT_EQ(optionsRootHeader(4), 108);
    EXPECT_EQ(optionsRootHeader(6), -1);
    EXPECT_EQ(optionsRowIsHeader(-1), 0);
    EXPECT_STREQ(optionsRowLabel(158), "");
}

TEST(OptionsRows, UnregisteredKeysWarnOnceAtBinding) {
    // Binding happens once, so the capture has to surround the first overlayInit of the process;
    // after an earlier one there would be no warnings left to read.
    testing::internal::CaptureStderr();
    overlayInit();
    const std::string log = testing::internal::GetCapturedStderr();
    std::set<std::string> registered;
    // The lambda captures nothing, so the set it fills travels through the ctx pointer.
    configForEachOption([](const char* key, int, void*, double, double, double, const char*, const char**,
                           void* ctx) { static_cast<std::set<std::string>*>(ctx)->insert(key); },
                        &registered);
    int warned = 0;
    for (int i = 0; i < kOptionsRowCount; i++) {
        const Row* r = optionsRow(i);
        // The quotes around the key are part of the match, so a key that is the start of a longer
        // one is not found in the longer one's warning.
        const std::string line = std::string("optionsoverlay: option '") + r->key + "' not registered";
        const bool keyed = r->kind == ROW_TOGGLE || r->kind == ROW_SLIDER || r->kind == ROW_ENUM ||
                           r->kind == ROW_MSAA || r->kind == ROW_FPSCAP || r->kind == ROW_KEYBIND;
        // Save-scoped rows are exempt: they must not warn even when the registry lacks their key.
        // Rows of other kinds, such as headers, are exempt too, and both must still end up with
        // found at 1.
        const bool expectWarn = keyed && !r->saveScoped && !registered.count(r->key);
        EXPECT_EQ(log.find(line) != std::string::npos, expectWarn) << r->key;
        EXPECT_EQ(r->found, expectWarn ? 0 : 1) << r->key;
        warned += expectWarn;
    }
    // The readouts register their own keys before the configuration file is read.
    EXPECT_TRUE(registered.count("Video.DisplayFPS"));
    EXPECT_TRUE(registered.count("Game.MissionTimer"));
    overlayInit(); // once only
    (void)warned;
}

TEST(OptionsRows, TitlesSeatsAndHeaderScope) {
    char title[64];
    overlayInit();
    const int ctrl = optionsRowFind("__HdrController");
    // Seats count from 0 but titles from 1, so seat 1 reads "PLAYER 2". Only the controller page's
    // title is expected to carry the player here.
    padSetSeat(1);
    optionsRowTitle(ctrl, title, sizeof title);
    EXPECT_STREQ(title, "PLAYER 2 CONTROLLER");
    optionsRowTitle(optionsRowFind("__HdrSelPlayerC"), title, sizeof title);
    EXPECT_STREQ(title, "SELECT PLAYER");
    optionsRowTitle(optionsRowFind("__HdrGame"), title, sizeof title);
    EXPECT_STREQ(title, "GAME");
    // An index past the table must clear the buffer; otherwise "GAME" from the call before would
    // still be in it.
    optionsRowTitle(500, title, sizeof title);
    EXPECT_STREQ(title, "");
    EXPECT_EQ(optionsRowSeat(optionsRowFind("__SelPlayerC3")), 2);
    EXPECT_EQ(optionsRowSeat(optionsRowFind("__HdrSelPlayerC")), -1);
    // The link is checked both ways: a player row leads down to the one controller page, whose
    // parent is the player selection page. A page that hangs from the root has parent -1.
    EXPECT_EQ(optionsRowChildHeader(optionsRowFind("__SelPlayerC4")), ctrl);
    EXPECT_EQ(optionsRowHeaderParent(ctrl), optionsRowFind("__HdrSelPlayerC"));
    EXPECT_EQ(optionsRowHeaderParent(optionsRowFind("__HdrGame")), -1);
    EXPECT_TRUE(optionsRowIsPadPage(ctrl));
    EXPECT_TRUE(optionsRowIsBindingsPage(optionsRowFind("__HdrBindings")));
    EXPECT_TRUE(optionsRowIsSaveScoped(optionsRowFind("__HdrAudio")));
    EXPECT_FALSE(optionsRowIsSaveScoped(optionsRowFind("__HdrVideo")));
    EXPECT_TRUE(optionsRowSectionMixedScope(optionsRowFind("__HdrGame")));
    EXPECT_FALSE(optionsRowSectionMixedScope(optionsRowFind("__HdrMouse")));
    EXPECT_TRUE(optionsRowNeedsRestart(optionsRowFind("Video.MSAA")));
    EXPECT_STREQ(optionsRowHelp(optionsRowFind("Tolv.LookAhead")), "Tilts the view up or down on slopes.");
    // A row without help gives null, not an empty string, so a caller has to test for it before
    // printing.
    EXPECT_EQ(optionsRowHelp(optionsRowFind("Video.VSync")), nullptr);
    padSetSeat(0);
}

TEST(OptionsRows, PagesListTheRowsTheirSettingsAllow) {
    // One page under one set of settings. The two lists name only the rows that matter to the
    // case; other rows on the page go unchecked.
    struct Case {
        const char* name;
        const char* header;
        s32 menu;
        int scheme;
        int preset;
        int kelmHd;
        int crossColor;
        int aimMode;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Scheme 1 hides the pad rows even with preset 3; under scheme 0, preset 3 lists the single
    // bindings and preset 0 hides them. In the same way crosshair colour 8 brings up the red,
    // green and blue rows, and 2 does not.
    const Case cases[] = {
        {"original scheme",
         "__HdrController",
         MENU_RUN_STAGE,
         1,
         3,
         0,
         0,
         0,
         {"Tolv.Control"},
         {"Input.PadPreset", "Input.Pad.Fire", "Input.Pad.Start"}},
        {"extended, preset",
         "__HdrController",
         MENU_RUN_STAGE,
         0,
         0,
         0,
         0,
         0,
         {"Input.PadPreset"},
         {"Tolv.Control", "Input.Pad.Fire"}},
        {"extended, custom",
         "__HdrController",
         MENU_RUN_STAGE,
         0,
         3,
         0,
         0,
         0,
         {"Input.PadPreset", "Input.Pad.Fire", "Input.Pad.Gadget", "Input.Pad.Start"},
         {"Tolv.Control"}},
        {"no gyro",
         "__HdrController",
         MENU_RUN_STAGE,
         0,
         0,
         0,
         0,
         0,
         {"Input.PadLookInvertY"},
         {"Input.GyroMode", "__GyroCalibrate", "Input.GyroToggleButton"}},
        {"kelm off",
         "__HdrGame",
         MENU_RUN_STAGE,
         0,
         0,
         0,
         0,
         0,
         {"__Mod"},
         {"Mod.KelmHd", "Mod.KelmChars", "Mod.KelmGuns", "__TolvFile", "__QuitToDesktop"}},
        {"kelm on",
         "__HdrGame",
         MENU_RUN_STAGE,
         0,
         0,
         1,
         0,
         0,
         {"Mod.KelmHd", "Mod.KelmChars", "Mod.KelmGuns"},
         {}},
        {"custom crosshair",
         "__HdrGame",
         MENU_RUN_STAGE,
         0,
         0,
         0,
         8,
         0,
         {"Video.CrosshairRed", "Video.CrosshairGreen", "Video.CrosshairBlue"},
         {}},
        {"plain crosshair",
         "__HdrGame",
         MENU_RUN_STAGE,
         0,
         0,
         0,
         2,
         0,
         {"Video.CrosshairColor"},
         {"Video.CrosshairRed", "Video.CrosshairBlue"}},
        {"no update", "__HdrGame", MENU_RUN_STAGE, 0, 0, 0, 0, 0, {"Game.CheckUpdates"}, {"__UpdateOpen"}},
        {"centred aim", "__HdrMouse", MENU_RUN_STAGE, 0, 0, 0, 0, 1, {"Input.AimMode"}, {"Input.AimRange"}},
        {"free aim", "__HdrMouse", MENU_RUN_STAGE, 0, 0, 0, 0, 0, {"Input.AimRange"}, {}},
        {"file select", "__HdrGame", MENU_FILE_SELECT, 0, 0, 0, 0, 0, {"__TolvFile"}, {"__RestartGame"}},
    };
    for (const Case& c : cases) {
        // Each case sets all six inputs, so its result does not hang on the case before it. They
        // must be in place before listOf rebuilds the page.
        current_menu = c.menu;
        configSetValue("Input.ControlScheme", c.scheme);
        *inputPadPresetPtr(0) = c.preset;
        configSetValue("Mod.KelmHd", c.kelmHd);
        configSetValue("Video.CrosshairColor", c.crossColor);
        configSetValue("Input.AimMode", c.aimMode);
        // The preset was written for seat 0, and the controller page follows the current seat.
        padSetSeat(0);
        const std::vector<std::string> list = listOf(c.header);
        EXPECT_EQ(list.front(), c.header) << c.name;
        for (const char* k : c.present) {
            EXPECT_TRUE(has(list, k)) << c.name << ": " << k;
        }
        for (const char* k : c.absent) {
            EXPECT_FALSE(has(list, k)) << c.name << ": " << k;
        }
    }
    configSetValue("Mod.KelmHd", 0);
    configSetValue("Input.ControlScheme", 0);
    configSetValue("Input.AimMode", 0);
}

// __TolvFile is the last row of the table (157), yet it is listed in the middle of the page, just
// ahead of Tolv.Music.
TEST(OptionsRows, ProfileRowStandsBeforeTheFirstSaveRowOnFileSelectOnly) {
    const std::vector<std::string> fileSelect = {
        "__HdrAudio", "Audio.MasterVolume", "Audio.Device", "__TolvFile", "Tolv.Music",
        "Tolv.FX",    "__ResetAudio",       "__Sep",        "__BackAudio"};
    current_menu = MENU_FILE_SELECT;
    EXPECT_EQ(listOf("__HdrAudio"), fileSelect);
    EXPECT_TRUE(optionsRowIsShown(optionsRowFind("__TolvFile")));
    current_menu = MENU_RUN_STAGE;
    std::vector<std::string> mission = fileSelect;
    // Entry 3 is __TolvFile; the rest of the page must stay the same, in the same order.
    mission.erase(mission.begin() + 3);
    EXPECT_EQ(listOf("__HdrAudio"), mission);
    EXPECT_FALSE(optionsRowIsShown(optionsRowFind("__TolvFile")));
    // Being shown is not the same as being listed: __BackAudio is in the list just compared, yet
    // optionsRowIsShown denies it.
    EXPECT_FALSE(optionsRowIsShown(optionsRowFind("__BackAudio")));
    EXPECT_TRUE(optionsRowIsShown(optionsRowFind("Tolv.Music")));
}

TEST(OptionsRows, PadBindingsFollowTheCurrentSeatsPreset) {
    // Under the other scheme the pad rows are hidden whatever the preset, and the seats could not
    // be told apart.
    configSetValue("Input.ControlScheme", 0);
    *inputPadPresetPtr(0) = 0;
    *inputPadPresetPtr(2) = 3;
    padSetSeat(0);
    EXPECT_FALSE(has(listOf("__HdrController"), "Input.Pad.Aim"));
    padSetSeat(2);
    EXPECT_TRUE(has(listOf("__HdrController"), "Input.Pad.Aim"));
    // The row's value is read through the current seat: 3 from seat 2, not the 0 held by seat 0.
    EXPECT_EQ(optionsRowGetValue(optionsRowFind("Input.PadPreset")), 3);
    EXPECT_EQ(optionsPadSeat(), 2);
    *inputPadPresetPtr(2) = 0;
    padSetSeat(0);
}

TEST(OptionsRows, GyroRowsShowWithAGyro) {
    // The variable lets the gyro rows appear without a real gyro. It stays set for the process, so
    // the "no gyro" case above has to run before it.
    setenv("QF_GYROFAKE", "0,0", 1);
    configSetValue("Input.ControlScheme", 0);
    const std::vector<std::string> list = listOf("__HdrController");
    for (const char* k : {"Input.GyroMode", "Input.GyroSensitivity", "Input.GyroInvertY",
                          "Input.GyroDeadzone", "Input.GyroToggleButton", "__GyroCalibrate"}) {
        EXPECT_TRUE(has(list, k)) << k;
    }
}

TEST(OptionsRows, ResolutionsFitTheDesktop) {
    struct Case {
        int dw, dh, ww, wh;
        std::vector<std::pair<int, int>> sizes; // empty: not checked
        int count;
        int selected;
    };
    // On a 1280 x 720 desktop 960 x 720 still fits, and the window's own size is entry 3. At 600 x
    // 400 nothing fits, but 640 x 480 is offered all the same, so the list is not left empty.
    const Case cases[] = {
        {1280, 720, 1280, 720, {{640, 480}, {800, 600}, {960, 720}, {1280, 720}}, 4, 3},
        {600, 400, 800, 600, {{640, 480}}, 1, 0},
        {0, 0, 1000, 700, {}, 13, 2}, // no desktop: 1920x1080 (not 1600x1200); 960x720 is nearest
        {3840, 2160, 1600, 900, {}, 18, 10},
    };
    for (const Case& c : cases) {
        optionsResolutionBuild(c.dw, c.dh, c.ww, c.wh);
        // Fatal, so that optionsResolutionAt is not asked for entries the list does not have.
        ASSERT_EQ(optionsResolutionCount(), c.count) << c.dw;
        for (size_t k = 0; k < c.sizes.size(); k++) {
            int w = 0, h = 0;
            optionsResolutionAt(static_cast<int>(k), &w, &h);
            EXPECT_EQ(std::make_pair(w, h), c.sizes[k]) << c.dw << " entry " << k;
        }
        EXPECT_EQ(optionsResolutionSelected(), c.selected) << c.dw;
    }
}

TEST(OptionsRows, SliderFractionsUseTheShownRange) {
    // 450 is the middle of the range the slider shows, hence 0.5; moving one end of that range
    // means changing this number.
    configSetValue("Video.DrawDistance", 450);
    EXPECT_TRUE(optionsRowIsSlider(optionsRowFind("Video.DrawDistance")));
    EXPECT_DOUBLE_EQ(optionsRowFraction(optionsRowFind("Video.DrawDistance")), 0.5);
    EXPECT_FALSE(optionsRowIsSlider(optionsRowFind("Video.VSync")));
    // A row that is not a slider has fraction 0, and a null row reads as 0.
    EXPECT_EQ(optionsRowFraction(optionsRowFind("Video.VSync")), 0);
    EXPECT_EQ(rowGet(nullptr), 0);
}

} // namespace
