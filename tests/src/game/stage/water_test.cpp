// The animated water effect in the 60 Hz program: whole ticks advance it.
#include "water_cases.h"

// Each test runs one shared case, which sets the scrolls and the pulse phase itself, so no test
// relies on what another left.
TEST(Water, ListsAsZeroPhasesPatchThem) {
    watertest::listsAtZeroPhases();
}
TEST(Water, AFrameOfSixTicksPatchesBothLists) {
    ASSERT_FALSE(g_region.pal);
    watertest::aFramePatchesBothLists(false);
}
TEST(Water, ScrollsAndPulseWrapOnce) {
    // 6 ticks: +1.5, +0.6, +0.24.
    watertest::scrollsWrapOnce({
        {0, 0, 0, 1.5f, 0.6f, 0.24f},
        {254, 255, 6, 255.5f, 255.6f, 6.24f},
        {254.5f, 255.4f, 6.1f, 0, 0, 0.05682f},
        {255, 255.9f, 6.2f, 0.5f, 0.5f, 0.15682f},
    });
}
TEST(Water, TheLevelOfDetailByteStaysWithinOneTo255) {
    watertest::lodStaysWithinOneTo255();
}
TEST(Water, CalledAndInlineFragments) {
    watertest::fragments();
}
