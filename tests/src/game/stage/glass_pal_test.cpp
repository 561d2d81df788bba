// Glass shards in the 50 Hz program: faster shards, the same gravity, cap and lifetime.
#include "glass_cases.h"

TEST(GlassPal, PoolByPlayersAndStage) {
    glasstest::poolSizes();
}
TEST(GlassPal, OneShardFromTheGeneratorsNumbers) {
    ASSERT_TRUE(g_region.pal);
    glasstest::oneShard(1.8f, 3.6f, 0.12f);
}
TEST(GlassPal, AFrameMovesShardsFifteenTicksAtMost) {
    glasstest::motionCapsTheTicks();
}
TEST(GlassPal, ShardsEndAt150TicksOrFarAway) {
    glasstest::shardsEndAt150TicksOrFarAway();
}
