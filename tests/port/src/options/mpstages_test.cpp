// The multiplayer stage list: 12 stages, or 14 with the cut content on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets_synth/synth_front.h"
#include "cart/romfixups.h"
#include "core/joy.h"
#include "game/lang/language.h"
#include "game/menu/menu_common.h"
#include "gfx_builder.h"
#include "options/mpstages.h"
#include "options/options_rows.h"
#include "video/video.h"

namespace {

// A change of portCutContent reaches the table through mpStagesRebuild, so the two go together
// here, and the test ends by putting both back for the tests that follow.
TEST(MpStages, TwelveStagesOrFourteenWithCutContent) {
    struct Case {
        int cut;
        s32 count;
        std::vector<s32> stageIds;
    };
    // The added stages, 22 and 41, come after the twelve, so rows 0 to 11 hold the same stage in
    // both lists.
    const Case cases[] = {
        {0, 12, {-1, 38, 31, 50, 48, 45, 46, 34, 27, 24, 39, 32}},
        {1, 14, {-1, 38, 31, 50, 48, 45, 46, 34, 27, 24, 39, 32, 22, 41}},
    };
    for (const Case& c : cases) {
        portCutContent = c.cut;
        mpStagesRebuild();
        // Stops the test on a wrong count, because the loop would otherwise index past the rows
        // the table has.
        ASSERT_EQ(mpStagesCount(), c.count);
        for (s32 i = 0; i < c.count; i++) {
            EXPECT_EQ(mpStagesTable()[i].stage_id, c.stageIds[i]) << "row " << i;
        }
    }
    portCutContent = 0;
    mpStagesRebuild();
}

TEST(MpStages, RowsTakeTheirNamesFromTheTitleBank) {
    tst::ensureConsoleMemory();
    tst::GfxArena arena;
    const std::string bank = synth::synthTitleBank();
    // The bank is copied into console memory and fixed up there before it is installed, so the
    // name lookups meet it in its final form.
    u8* b = static_cast<u8*>(arena.host(arena.putBytes(bank.data(), bank.size())));
    romdataFixupLangBank(b, static_cast<u32>(bank.size()));
    // The test's bank lives in a local arena, so the global pointer has to be put back before the
    // function ends.
    u8* saved = g_LangBanks[TITLE_TEXT_BANK];
    g_LangBanks[TITLE_TEXT_BANK] = b;
    portCutContent = 1;
    mpStagesRebuild();
    // Row: its folder and select texts' title slots (the stage rows' table).
    const struct {
        // The slots do not follow from the row number: rows 0 and 1 use 154 and 156, but row 3
        // uses 162 and row 5 uses 269. Sampling such rows shows that each one carries its own
        // pair.
        s32 row, folder, select;
    } cases[] = {{0, 154, 155}, {1, 156, 157}, {3, 162, 163}, {5, 269, 270}, {11, 172, 173}};
    for (const auto& c : cases) {
        // Constructing a std::string from a null pointer is undefined, so a missing name has to
        // end the test here.
        ASSERT_NE(mpStageFolderText(c.row), nullptr) << c.row;
        ASSERT_NE(mpStageSelectText(c.row), nullptr) << c.row;
        EXPECT_EQ(std::string(mpStageFolderText(c.row)), synth::synthTitleText(c.folder)) << c.row;
        EXPECT_EQ(std::string(mpStageSelectText(c.row)), synth::synthTitleText(c.select)) << c.row;
    }
    EXPECT_STREQ(mpStageSelectText(12), "STATUE") << "an added row keeps its own name";
    g_LangBanks[TITLE_TEXT_BANK] = nullptr;
    // There is no rebuild after the bank is taken out, so the lookup must read g_LangBanks at the
    // time of the call.
    EXPECT_EQ(mpStageFolderText(1), nullptr) << "no title bank, no name";
    g_LangBanks[TITLE_TEXT_BANK] = saved;
    portCutContent = 0;
    mpStagesRebuild();
}

TEST(MpStages, RowsKeepTheirPlayerRangesAndUnlocks) {
    // Rows 12 and 13 exist only with the cut content on, and the checks below read row 13.
    portCutContent = 1;
    mpStagesRebuild();
    const mp_stage_setup* t = mpStagesTable();
    EXPECT_EQ(t[11].max_player, 2);
    EXPECT_EQ(t[11].unlock_after, 19);
    EXPECT_EQ(t[8].max_player, 3);
    EXPECT_EQ(t[0].unlock_after, -1);
    EXPECT_EQ(t[13].photo, 8);
    EXPECT_EQ(t[13].unlock_after, 17);
    portCutContent = 0;
    mpStagesRebuild();
}

// Key levels, not presses: the handler asks for them through keys() and has to find the edges
// itself.
s32 s_pageUp = 0, s_pageDown = 0;
void keys(s32* up, s32* down) {
    *up = s_pageUp;
    *down = s_pageDown;
}

class StagePages : public ::testing::Test {
  protected:
    void SetUp() override {
        mpStagesSetKeySourceForTest(keys);
        s_pageUp = s_pageDown = 0;
        g_ConnectedControllers = 1;
        g_ContDataPtr->buttonspressed[0] = 0;
        // Set before the rebuild, which keeps a page number that is still valid and would carry
        // over the last test's page.
        g_MpStagePage = 0;
        portCutContent = 1;
        mpStagesRebuild();
    }
    void TearDown() override {
        g_ContDataPtr->buttonspressed[0] = 0;
        portCutContent = 0;
        mpStagesRebuild();
        mpStagesSetKeySourceForTest(nullptr);
    }
    // One front-end frame with these presses and key levels.
    static s32 frame(u16 pressed, s32 up = 0, s32 down = 0) {
        // Pad presses last for this one call. The key levels stay until the next call, which sets
        // them to 0 unless told otherwise.
        g_ContDataPtr->buttonspressed[0] = pressed;
        s_pageUp = up;
        s_pageDown = down;
        const s32 changed = mpStagesHandlePageInput();
        g_ContDataPtr->buttonspressed[0] = 0;
        return changed;
    }
};

TEST_F(StagePages, AddedStagesHaveBuiltInNames) {
    EXPECT_EQ(mpStagesPageCount(), 2);
    // Entry: its stage, the select screen's name and the options screen's.
    const struct {
        s32 entry, stage;
        const char *select, *folder;
    } cases[] = {{12, 22, "STATUE", "Statue Park"}, {13, 41, "CRADLE", "Cradle"}};
    for (const auto& c : cases) {
        EXPECT_EQ(mpStagesTable()[c.entry].stage_id, c.stage);
        EXPECT_STREQ(mpStageSelectText(c.entry), c.select) << c.entry;
        EXPECT_STREQ(mpStageFolderText(c.entry), c.folder) << c.entry;
    }
    // Entries 14 and -1 lie just outside 0 to 13 and give null instead of a read beyond the table.
    EXPECT_EQ(mpStageSelectText(14), nullptr);
    EXPECT_EQ(mpStageFolderText(-1), nullptr);
    // The switch's tip names the two stages as the options list does.
    EXPECT_STREQ(optionsRowHelp(optionsRowFind("Game.CutContent")),
                 "Restores the cut MP maps (Statue Park, Cradle) and the full MP character roster.");
}

TEST_F(StagePages, PageTurnsWrapBothWays) {
    struct Step {
        const char* what;
        u16 pressed;
        s32 up, down;
        s32 changed, page;
    };
    // The steps share one page number, each starting where the one before ended, so their order
    // matters. With two pages, every turn lands on the other page. In the combined press, 0x0111
    // holds the three "next" buttons and 0x0222 the three "previous" ones; page 1 becomes 0, a
    // single turn, where applying both would end on 1 again.
    const Step steps[] = {
        {"nothing pressed", 0, 0, 0, 0, 0},
        {"R: next", 0x0010, 0, 0, 1, 1},
        {"R on the last page wraps", 0x0010, 0, 0, 1, 0},
        {"D-pad left wraps back", 0x0200, 0, 0, 1, 1},
        {"C-left", 0x0002, 0, 0, 1, 0},
        {"C-right", 0x0001, 0, 0, 1, 1},
        {"D-pad right", 0x0100, 0, 0, 1, 0},
        {"L", 0x0020, 0, 0, 1, 1},
        {"next wins over previous", 0x0111 | 0x0222, 0, 0, 1, 0},
        {"Page Up goes down", 0, 1, 0, 1, 1},
        {"held Page Up is no new edge", 0, 1, 0, 0, 1},
        {"released", 0, 0, 0, 0, 1},
        {"Page Down", 0, 0, 1, 1, 0},
        {"A does nothing", 0x8000, 0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(frame(s.pressed, s.up, s.down), s.changed) << s.what;
        EXPECT_EQ(g_MpStagePage, s.page) << s.what;
    }
}

TEST_F(StagePages, TwelveStagesStayOnTheFirstPage) {
    portCutContent = 0;
    mpStagesRebuild();
    // A page that twelve stages do not have. The handler moves it to 0 but returns 0, since that
    // correction is not a page turn.
    g_MpStagePage = 1;
    EXPECT_EQ(frame(0x0010), 0);
    EXPECT_EQ(g_MpStagePage, 0);
    EXPECT_EQ(mpStagesPageCount(), 1);
    // S begins STATUE, the built-in name of an added stage. Row 0 may be null here, as no title
    // bank need be loaded.
    EXPECT_EQ(mpStageSelectText(0) == nullptr || mpStageSelectText(0)[0] != 'S', true)
        << "the first twelve take their names from the text banks";
}

TEST_F(StagePages, CutContentOffOnTheSecondPageShowsTheFirst) {
    frame(0x0010);
    ASSERT_EQ(g_MpStagePage, 1);
    portCutContent = 0;
    mpStagesRebuild();
    // The rebuild itself drops the page when it no longer exists, without waiting for the next
    // input pass.
    EXPECT_EQ(g_MpStagePage, 0);
    portCutContent = 1;
    mpStagesRebuild();
    EXPECT_EQ(g_MpStagePage, 0) << "a valid page is kept, but it was already reset";
    // Turns to page 1 again, so the rebuild after it meets a page that is valid and not 0.
    frame(0x0010);
    mpStagesRebuild();
    EXPECT_EQ(g_MpStagePage, 1) << "a page below the count is kept";
}

} // namespace
