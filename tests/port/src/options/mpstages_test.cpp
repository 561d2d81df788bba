// The multiplayer stage list: 12 stages, or 14 with the cut content on.
#include <gtest/gtest.h>

#include <vector>

#include "options/mpstages.h"
#include "video/video.h"

namespace {

TEST(MpStages, TwelveStagesOrFourteenWithCutContent) {
    struct Case {
        int cut;
        s32 count;
        std::vector<s32> stageIds;
    };
    const Case cases[] = {
        {0, 12, {-1, 38, 31, 50, 48, 45, 46, 34, 27, 24, 39, 32}},
        {1, 14, {-1, 38, 31, 50, 48, 45, 46, 34, 27, 24, 39, 32, 22, 41}},
    };
    for (const Case& c : cases) {
        portCutContent = c.cut;
        mpStagesRebuild();
        ASSERT_EQ(mpStagesCount(), c.count);
        for (s32 i = 0; i < c.count; i++) {
            EXPECT_EQ(mpStagesTable()[i].stage_id, c.stageIds[i]) << "row " << i;
        }
    }
    portCutContent = 0;
    mpStagesRebuild();
}

TEST(MpStages, RowsKeepTheirPlayerRangesAndUnlocks) {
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

} // namespace
