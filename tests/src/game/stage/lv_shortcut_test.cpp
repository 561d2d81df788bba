// The title-stage start-up shortcuts, each case in a child process of its own: what they
// print (on standard error only) and the front-end state they leave.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/config.h"
#include "game/menu/savefile.h"
#include "lv_fixture.h"

namespace {

struct ChildResult {
    int status = -1;
    std::string out, err;
};

std::string drain(int fd) {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

// Standard error less the log lines other modules write ("[LEVEL] ...").
std::string withoutLogLines(const std::string& err) {
    std::string out;
    size_t at = 0;
    while (at < err.size()) {
        size_t nl = err.find('\n', at);
        const size_t next = nl == std::string::npos ? err.size() : nl + 1;
        if (err[at] != '[') {
            out += err.substr(at, next - at);
        }
        at = next;
    }
    return out;
}

template <class F> ChildResult inChild(F&& f) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        f();
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    ChildResult r;
    r.err = drain(err[0]); // the outputs are small: the pipes never fill
    r.out = drain(out[0]);
    close(out[0]);
    close(err[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

struct Case {
    const char* what;
    const char* startMp; // null: unset
    const char* startMenu;
    const char* page;
    const char* diff;
    int skipIntro;     // "Game.SkipIntro"
    s32 mpStageBefore; // the multiplayer stage selected before
    s32 firstVisit;    // is_first_time_on_main_menu before
    const char* lines; // standard error, exactly
    const char* state; // the state line the child prints afterwards
};

// State line: game mode, folder, multiplayer stage, selected stage, briefing page, difficulty,
// prev_keypresses, maybe_is_in_menu, menu_update, scenario, multiplayer players, first visit.
const char* kBoot =
    "mode 0 folder 0 mpstage %d stage -1 page -1 diff -1 keys 0 inmenu 1 menu 0 scen 0 mpplayers 1 first %d";

std::string bootState(s32 mpStage, s32 first) {
    char buf[256];
    snprintf(buf, sizeof buf, kBoot, mpStage, first);
    return buf;
}

void setOrUnset(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ChildResult runCase(const Case& c) {
    return inChild([&] {
        tst::DataFolder folder;
        stagetest::freshWorld();
        setOrUnset("QF_STARTMP", c.startMp);
        setOrUnset("QF_STARTMENU", c.startMenu);
        setOrUnset("QF_STARTMENU_PAGE", c.page);
        setOrUnset("QF_STARTMENU_DIFF", c.diff);
        configSetValue("Game.SkipIntro", c.skipIntro);
        MP_stage_selected = c.mpStageBefore;
        is_first_time_on_main_menu = c.firstVisit;
        scenario = 0;
        selected_num_players = 1;
        mpStagesCount(); // the list is built (and logs) on first use
        stagetest::loadStage(LEVELID_TITLE, 0);
        fprintf(stderr,
                "mode %d folder %d mpstage %d stage %d page %d diff %d keys %d inmenu %d menu %d scen %d "
                "mpplayers %d first %d",
                gamemode, selected_folder_num, MP_stage_selected, selected_stage, briefingpage,
                selected_difficulty, prev_keypresses, maybe_is_in_menu, menu_update, scenario,
                selected_num_players, is_first_time_on_main_menu);
    });
}

TEST(TitleShortcuts, TableOfSettings) {
    const std::string boot0 = bootState(0, 1);
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, nullptr, 0, 0, 1, "", boot0.c_str()},
        {"empty values count as absent", "", "", "", "", 0, 0, 1, "", boot0.c_str()},
        {"players clamped up, the previous stage stands", "9", nullptr, nullptr, nullptr, 0, 4, 1,
         "QF_STARTMP: players=4 mpstage=4 stage_id=48\n",
         "mode 1 folder -1 mpstage 4 stage 48 page -1 diff -1 keys 1 inmenu 1 menu 11 scen 0 mpplayers 4 "
         "first 1"},
        {"hex, octal and a scenario", "0x2,010,3", nullptr, nullptr, nullptr, 0, 0, 1,
         "QF_STARTMP: scenario=3\n"
         "QF_STARTMP: players=2 mpstage=8 stage_id=27\n",
         "mode 1 folder -1 mpstage 8 stage 27 page -1 diff -1 keys 1 inmenu 1 menu 11 scen 3 mpplayers 2 "
         "first 1"},
        {"not a number reads as 0, clamped to 2", "abc", nullptr, nullptr, nullptr, 0, 11, 1,
         "QF_STARTMP: players=2 mpstage=11 stage_id=32\n",
         "mode 1 folder -1 mpstage 11 stage 32 page -1 diff -1 keys 1 inmenu 1 menu 11 scen 0 mpplayers 2 "
         "first 1"},
        {"scenario past the eight is ignored", "4,3,9", nullptr, nullptr, nullptr, 0, 0, 1,
         "QF_STARTMP: scenario=9 out of range (0..7); ignored\n"
         "QF_STARTMP: players=4 mpstage=3 stage_id=50\n",
         "mode 1 folder -1 mpstage 3 stage 50 page -1 diff -1 keys 1 inmenu 1 menu 11 scen 0 mpplayers 4 "
         "first 1"},
        {"multiplayer wins over solo", "2,1", "7", nullptr, nullptr, 1, 0, 1,
         "QF_STARTMP: players=2 mpstage=1 stage_id=38\n",
         "mode 1 folder -1 mpstage 1 stage 38 page -1 diff -1 keys 1 inmenu 1 menu 11 scen 0 mpplayers 2 "
         "first 1"},
        {"solo with defaults", "", "7", nullptr, nullptr, 0, 0, 1,
         "QF_STARTMENU: menu=0x7 page=1 stage=33 diff=0\n",
         "mode 0 folder 0 mpstage 0 stage 33 page 1 diff 0 keys 1 inmenu 1 menu 7 scen 0 mpplayers 1 first "
         "1"},
        {"page below 1 becomes 1", nullptr, "0x8", "0", "2", 0, 0, 1,
         "QF_STARTMENU: menu=0x8 page=1 stage=33 diff=2\n",
         "mode 0 folder 0 mpstage 0 stage 33 page 1 diff 2 keys 1 inmenu 1 menu 8 scen 0 mpplayers 1 first "
         "1"},
        {"last row", nullptr, "8", "28", "3", 0, 0, 1, "QF_STARTMENU: menu=0x8 page=28 stage=32 diff=3\n",
         "mode 0 folder 0 mpstage 0 stage 32 page 28 diff 3 keys 1 inmenu 1 menu 8 scen 0 mpplayers 1 first "
         "1"},
        {"page past the table", nullptr, "8", "29", nullptr, 0, 0, 1,
         "QF_STARTMENU: page=29 out of range (1..28); using 28\n"
         "QF_STARTMENU: menu=0x8 page=28 stage=32 diff=0\n",
         "mode 0 folder 0 mpstage 0 stage 32 page 28 diff 0 keys 1 inmenu 1 menu 8 scen 0 mpplayers 1 first "
         "1"},
        {"difficulty past the hardest", nullptr, "9", "6", "7", 0, 0, 1,
         "QF_STARTMENU: diff=7 out of range (0..3); using 0\n"
         "QF_STARTMENU: menu=0x9 page=6 stage=9 diff=0\n",
         "mode 0 folder 0 mpstage 0 stage 9 page 6 diff 0 keys 1 inmenu 1 menu 9 scen 0 mpplayers 1 first 1"},
        {"menu past the last is ignored", nullptr, "26", nullptr, nullptr, 0, 0, 1,
         "QF_STARTMENU: menu=0x1a out of range (0..0x19); ignored\n", boot0.c_str()},
        {"negative menu is ignored, then the intro is skipped", nullptr, "-1", nullptr, nullptr, 1, 0, 1,
         "QF_STARTMENU: menu=0xffffffff out of range (0..0x19); ignored\n"
         "Game.SkipIntro: booting to file-select\n",
         "mode 0 folder 0 mpstage 0 stage -1 page -1 diff -1 keys 1 inmenu 1 menu 5 scen 0 mpplayers 1 first "
         "0"},
        {"skip intro on the first visit", nullptr, nullptr, nullptr, nullptr, 1, 0, 1,
         "Game.SkipIntro: booting to file-select\n",
         "mode 0 folder 0 mpstage 0 stage -1 page -1 diff -1 keys 1 inmenu 1 menu 5 scen 0 mpplayers 1 first "
         "0"},
        {"skip intro only on the first visit", nullptr, nullptr, nullptr, nullptr, 1, 0, 0, "",
         "mode 0 folder 0 mpstage 0 stage -1 page -1 diff -1 keys 0 inmenu 1 menu 0 scen 0 mpplayers 1 first "
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult r = runCase(c);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0);
        EXPECT_EQ(r.out, "") << "standard error only";
        EXPECT_EQ(withoutLogLines(r.err), std::string(c.lines) + c.state) << r.err;
    }
}

// The "Random" row (row 0, the one a stage out of range becomes and the one selected at boot)
// names no stage: a row the players may play is drawn, as the options page draws one, and its
// stage is run. Without a folder only rows 1-6 are open (the others wait for a folder's
// progress): stages 38, 31, 50, 48, 45 and 46.
TEST(TitleShortcuts, TheRandomRowDrawsAStageThePlayersMayPlay) {
    const s32 kOpenStages[] = {-1, 38, 31, 50, 48, 45, 46};
    struct RandomCase {
        const char* what;
        const char* startMp;
        s32 mpStageBefore;
        s32 players;
        const char* outOfRange; // the line before the draw, or ""
    };
    const RandomCase cases[] = {
        {"stage out of range", "3,99", 0, 3,
         "QF_STARTMP: mpStage=99 out of range (0..11); using 0 (Random)\n"},
        {"negative stage", "2,-1", 0, 2, "QF_STARTMP: mpStage=-1 out of range (0..11); using 0 (Random)\n"},
        {"the row selected at boot", "2", 0, 2, ""},
        {"row 0 named", "4,0", 5, 4, ""},
    };
    for (const RandomCase& c : cases) {
        SCOPED_TRACE(c.what);
        Case run{};
        run.startMp = c.startMp;
        run.mpStageBefore = c.mpStageBefore;
        run.firstVisit = 1;
        const ChildResult r = runCase(run);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        const std::string err = withoutLogLines(r.err);
        const std::string drew = std::string(c.outOfRange) + "QF_STARTMP: mpStage=0 (Random) drew row ";
        ASSERT_EQ(err.rfind(drew, 0), 0u) << err;
        const s32 row = std::atoi(err.c_str() + drew.size());
        ASSERT_GE(row, 1) << err;
        ASSERT_LE(row, 6) << "only an open row\n" << err;
        const s32 stage = kOpenStages[row];
        char rest[512];
        snprintf(
            rest, sizeof rest,
            "%d\nQF_STARTMP: players=%d mpstage=0 stage_id=%d\n"
            "mode 1 folder -1 mpstage 0 stage %d page -1 diff -1 keys 1 inmenu 1 menu 11 scen 0 mpplayers %d "
            "first 1",
            row, c.players, stage, stage, c.players);
        EXPECT_EQ(err, drew + rest);
    }
}

// QF_STARTMENU runs the boot check of the save folders, as the legal screen would: the four
// folders are read (a missing save is set up), so a mission's result finds its slot.
TEST(TitleShortcuts, TheMenuShortcutRunsTheBootCheck) {
    const ChildResult r = inChild([] {
        tst::DataFolder folder;
        stagetest::freshWorld();
        unsetenv("QF_STARTMP");
        setenv("QF_STARTMENU", "11", 1);
        unsetenv("QF_STARTMENU_PAGE");
        unsetenv("QF_STARTMENU_DIFF");
        stagetest::loadStage(LEVELID_TITLE, 0);
        for (s32 f = 0; f < 4; f++) {
            fprintf(stderr, "folder %d %s\n", f, fileGetSaveForFoldernum(f) != nullptr ? "read" : "missing");
        }
        fprintf(stderr, "free slot %d", fileGetSaveFlagDoReset_any_folder());
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(withoutLogLines(r.err), "QF_STARTMENU: menu=0xb page=1 stage=33 diff=0\n"
                                      "folder 0 read\nfolder 1 read\nfolder 2 read\nfolder 3 read\n"
                                      "free slot 4")
        << r.err;
}

} // namespace

namespace {

// QF_STARTDEMO names a row of the demo table: one outside it, or the table's closing row, is
// ignored with its line and the title runs as it would; it is read on the first visit only.
TEST(TitleShortcuts, StartDemoRowsOutsideTheTableAreIgnored) {
    for (const char* row : {"99", "-1", "14"}) {
        SCOPED_TRACE(row);
        const ChildResult r = inChild([&] {
            tst::DataFolder folder;
            stagetest::freshWorld();
            unsetenv("QF_STARTMP");
            unsetenv("QF_STARTMENU");
            setenv("QF_STARTDEMO", row, 1);
            configSetValue("Game.SkipIntro", 0);
            stagetest::loadStage(LEVELID_TITLE, 0);
            stagetest::loadStage(LEVELID_TITLE, 0);
            fprintf(stderr, "menu %d", menu_update);
        });
        EXPECT_EQ(WEXITSTATUS(r.status), 0);
        EXPECT_EQ(withoutLogLines(r.err), "QF_STARTDEMO: row=" + std::to_string(std::atoi(row)) +
                                              " is not a demo of the table; ignored\nmenu 0")
            << r.err;
    }
}

} // namespace

namespace {

// QF_STARTCAST starts the cast display at a row of its table, "full," before it the full cast;
// a row outside the table, or its closing row, is ignored with its line.
TEST(TitleShortcuts, StartCastTableOfRows) {
    struct CastCase {
        const char* value;
        const char* lines; // standard error, exactly, the state line last
    } cases[] = {
        {"1", "QF_STARTCAST: short cast from row 1\nmenu 24 full 0 row 1 first 0"},
        {"full,25", "QF_STARTCAST: full cast from row 25\nmenu 24 full 1 row 25 first 0"},
        {"0x21", "QF_STARTCAST: short cast from row 33\nmenu 24 full 0 row 33 first 0"},
        {"34", "QF_STARTCAST: row=34 is not a row of the cast; ignored\nmenu 0 full 0 row 0 first 1"},
        {"-1", "QF_STARTCAST: row=-1 is not a row of the cast; ignored\nmenu 0 full 0 row 0 first 1"},
        {"full,99", "QF_STARTCAST: row=99 is not a row of the cast; ignored\nmenu 0 full 0 row 0 first 1"},
    };
    for (const CastCase& c : cases) {
        SCOPED_TRACE(c.value);
        const ChildResult r = inChild([&] {
            tst::DataFolder folder;
            stagetest::freshWorld();
            unsetenv("QF_STARTMP");
            unsetenv("QF_STARTDEMO");
            unsetenv("QF_STARTMENU");
            setenv("QF_STARTCAST", c.value, 1);
            configSetValue("Game.SkipIntro", 0);
            stagetest::loadStage(LEVELID_TITLE, 0);
            fprintf(stderr, "menu %d full %d row %d first %d", menu_update, full_actor_intro,
                    intro_character_index, is_first_time_on_main_menu);
        });
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0);
        EXPECT_EQ(withoutLogLines(r.err), c.lines) << r.err;
    }
}

} // namespace
