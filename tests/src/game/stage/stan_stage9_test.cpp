// Stage 9's stand tiles in the synthetic data library, loaded at the stage's level scale.
#include <gtest/gtest.h>

#include <string>

#include "assets_synth/synth_files.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "stage9_stan.h"
#include "stan_builder.h"

namespace {

constexpr float kLevelScale = 0.5393143f;

TEST(StanStage9, TheRoomsMeetOnlyAtTheirDoorways) {
    const std::string bytes = synth::synthStage9StanFile();
    EXPECT_EQ(bytes.size(), synth::kSynthFiles[synth::synthRow("Tbg_sev_all_p_stanZ") - 1].size);
    tst::StanFile f(bytes, kLevelScale);
    ASSERT_EQ(f.records(), 36);
    for (StandTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
        EXPECT_EQ(sub_GAME_7F0AEF3C(t)[0], 'p');
    }
    // The origin lies inside the ordered triple of a room 1 tile, on its floor.
    StandTile* origin = stanMatchTileName("p1c");
    ASSERT_NE(origin, nullptr);
    EXPECT_TRUE(isPointInsideTriStandTileUnscaled_Maybe(origin, 0, 0));
    for (int t = 0; t < 3; t++) {
        EXPECT_GT(getShortest2dDispToInfTripleEdgeUnscaled(origin, t, 0, 0), 1) << t;
    }
    coord3d pos = {{0, 50, 0}};
    f32 y = -1;
    EXPECT_EQ(stanFindTileBelowPos(&pos, nullptr, &y), origin);
    EXPECT_FLOAT_EQ(y, 0);

    struct Line {
        float x0, z0, x1, z1;
        bool clear;
        int room;
    };
    const Line lines[] = {
        {0, 0, 0, 300, true, 2},     // through the doorway
        {0, 0, 40, 550, true, 2},    // on to the raised back row
        {0, 0, -150, 300, false, 1}, // into the wall beside the doorway
        {-150, 0, -150, 300, false, 1}, {150, 0, 150, 300, false, 1},   {0, 0, 0, -250, false, 1},
        {0, 0, 250, 0, false, 1},       {150, 300, 150, 700, false, 2}, // room 2's far wall
        {0, 300, 0, 700, true, 3},      {-40, 550, 40, 900, true, 3},   // through the door's doorway
        {0, 700, 0, 1100, false, 3},    {0, 700, -250, 700, false, 3},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message() << l.x0 << "," << l.z0 << " -> " << l.x1 << "," << l.z1);
        coord3d from = {{l.x0, 50, l.z0}};
        StandTile* tile = stanFindTileBelowPos(&from, nullptr, nullptr);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(walkTilesBetweenPoints_NoCallback(&tile, l.x0, l.z0, l.x1, l.z1), l.clear);
        EXPECT_EQ(getTileRoom(tile), l.room);
    }

    // Room 2's floor is 20 higher from z = 400 (11 file units).
    struct Floor {
        float x, z, y;
    };
    for (const Floor& fl : {Floor{0, 300, 0}, Floor{-150, 390, 0}, Floor{0, 410, 11 / kLevelScale},
                            Floor{150, 590, 11 / kLevelScale}}) {
        coord3d p = {{fl.x, 100, fl.z}};
        StandTile* t = stanFindTileBelowPos(&p, nullptr, &y);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(getTileRoom(t), 2);
        EXPECT_NEAR(y, fl.y, 1e-3);
        EXPECT_NEAR(y, fl.y == 0 ? 0 : 20, 0.5);
    }
    // Room 3 lies at room 2's upper height throughout.
    for (const Floor& fl : {Floor{0, 610, 11 / kLevelScale}, Floor{-190, 990, 11 / kLevelScale}}) {
        coord3d p = {{fl.x, 100, fl.z}};
        StandTile* t = stanFindTileBelowPos(&p, nullptr, &y);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(getTileRoom(t), 3);
        EXPECT_NEAR(y, fl.y, 1e-3);
    }
}

} // namespace
