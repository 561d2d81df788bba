// Clamps.
#include <gtest/gtest.h>

#include <climits>

#include "base/utils.h"

namespace {

TEST(Utils, ClampsToTheRange) {
    const struct {
        // Both bounds belong to the range, and lo may equal hi: 3 in 7..7 gives 7.
        int v, lo, hi, want;
    } ints[] = {
        {5, 0, 10, 5},   {-1, 0, 10, 0},       {11, 0, 10, 10},     {0, 0, 10, 0},
        {10, 0, 10, 10}, {INT_MIN, -5, 5, -5}, {INT_MAX, -5, 5, 5}, {3, 7, 7, 7},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(clampi(c.v, c.lo, c.hi), c.want) << c.v;
    }
    const struct {
        float v, lo, hi, want;
    } floats[] = {
        {0.5f, 0.0f, 1.0f, 0.5f}, {-0.25f, 0.0f, 1.0f, 0.0f},   {1.5f, 0.0f, 1.0f, 1.0f},
        {1.0f, 0.0f, 1.0f, 1.0f}, {-3.0f, -2.0f, -1.0f, -2.0f},
    };
    for (const auto& c : floats) {
        // Exact comparison works for floats here because a clamp returns one of its arguments
        // unchanged and calculates nothing.
        EXPECT_EQ(clampf(c.v, c.lo, c.hi), c.want) << c.v;
    }
}

} // namespace
