// Glass shards in the 60 Hz program.
#include "glass_cases.h"

TEST(Glass, PoolByPlayersAndStage) {
    glasstest::poolSizes();
}
TEST(Glass, OneShardFromTheGeneratorsNumbers) {
    // The assertion ends the test in a 50 Hz program, since the speeds passed below hold only at
    // 60 Hz.
    ASSERT_FALSE(g_region.pal);
    glasstest::oneShard(1.5f, 3.0f, 0.1f);
}
TEST(Glass, AFullRingTakesItsOldestShard) {
    glasstest::ringTakesTheOldest();
}
TEST(Glass, APaneFillsItsGrid) {
    glasstest::paneFillsItsGrid();
}
TEST(Glass, PanesThatMakeNoShardsStillSound) {
    glasstest::panesWithoutShardsStillSound();
}
// Takes no rate argument, as the cap of 15 ticks is the same in both programs.
TEST(Glass, AFrameMovesShardsFifteenTicksAtMost) {
    glasstest::motionCapsTheTicks();
}
TEST(Glass, ShardsEndAt150TicksOrFarAway) {
    glasstest::shardsEndAt150TicksOrFarAway();
}
TEST(Glass, DrawingLoadsEachLiveShard) {
    glasstest::drawingLoadsEachLiveShard();
}
