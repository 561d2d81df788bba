// The animated water effect in the 50 Hz program: the frame's time step advances it.
#include "water_cases.h"

TEST(WaterPal, ListsAsZeroPhasesPatchThem) {
    watertest::listsAtZeroPhases();
}
TEST(WaterPal, AFrameAdvancesByTheTimeStep) {
    ASSERT_TRUE(g_region.pal);
    watertest::aFramePatchesBothLists(true);
}
TEST(WaterPal, ScrollsAndPulseWrapOnce) {
    // A step of 12: +3, +1.2, +0.48.
    watertest::scrollsWrapOnce({
        {0, 0, 0, 3, 1.2f, 0.48f},
        {253, 254.8f, 5.80318f, 0, 0, 0},
        {255, 255, 6, 2, 0.2f, 0.19682f},
    });
}
TEST(WaterPal, TheLevelOfDetailByteStaysWithinOneTo255) {
    watertest::lodStaysWithinOneTo255();
}
TEST(WaterPal, CalledAndInlineFragments) {
    watertest::fragments();
}
