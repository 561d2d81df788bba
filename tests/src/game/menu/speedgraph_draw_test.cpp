// The speed graph's bars, alignment and ruler, decoded from the lists they write.
#include "game/menu/speedgraph_draw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Rect {
    s32 x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
};

// Colours and rectangles are kept apart, each in list order, so a test can compare the rectangles
// as a plain vector. Where a colour stood relative to a rectangle is not recorded.
struct Decoded {
    std::vector<u32> colours;
    std::vector<Rect> rects;
    size_t commands = 0;
};

Decoded decode(const Gfx_le* begin, const Gfx_le* end) {
    Decoded d;
    for (const Gfx_le* g = begin; g != end; g++) {
        const u32 w0 = static_cast<u32>(g->w0), w1 = static_cast<u32>(g->w1);
        switch (w0 >> 24) {
        case 0xF7:
            d.colours.push_back(w1);
            break;
        case 0xF6:
            // Corners are 10.2 fixed point: shifting by 14 and by 2 drops the two fraction bits
            // and leaves whole pixels. The lower right corner is in w0, the upper left in w1. Both
            // corners are filled in fill mode, so y 19 to 20 is two pixels high.
            d.rects.push_back({static_cast<s32>(w1 >> 14 & 0x3FF), static_cast<s32>(w1 >> 2 & 0x3FF),
                               static_cast<s32>(w0 >> 14 & 0x3FF), static_cast<s32>(w0 >> 2 & 0x3FF)});
            break;
        default:
            ADD_FAILURE() << "unexpected command " << std::hex << w0;
        }
        d.commands++;
    }
    return d;
}

class SpeedGraphDraw : public ::testing::Test {
  protected:
    // The two graph positions are globals, so they must be put back to zero before each test.
    void SetUp() override { InitializeSpeedGraphDL(list); }
    Gfx_le list[64] = {};
};

struct BarCase {
    const char* what;
    f32 start, length;
    s32 thickness, rowOffset;
    std::vector<Rect> rects;
};

TEST_F(SpeedGraphDraw, BarsAreSplitAcrossTheRowsTheyCross) {
    // A row is 10 units over 219 pixels, 21.9 a unit, truncated: unit 8 is 50 + 175.2, so x 225,
    // and unit 2 of the next row is 50 + 43.8, so 93. Rows start at y 18 and are 7 pixels apart;
    // an offset of 1 with thickness 2 therefore fills y 19 and 20 in row 0.
    const BarCase cases[] = {
        {"8 to 12 units: the end of row 0 and the start of row 1",
         8,
         4,
         2,
         1,
         {{225, 19, 269, 20}, {50, 26, 93, 27}}},
        {"inside row 0", 1, 2, 4, -1, {{71, 17, 115, 20}}},
        {"row 2 past 30 units stops at the right edge", 25, 10, 2, 0, {{159, 32, 269, 33}}},
        {"from 30 units on, no rectangle", 30, 5, 2, 0, {}},
        {"ending exactly on a row's start draws a point there",
         5,
         5,
         1,
         0,
         {{159, 18, 269, 18}, {50, 25, 50, 25}}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.what);
        InitializeSpeedGraphDL(list);
        UpdateGraphPosition(c.start);
        // The bar is written over the set-up commands from the start of the list, so the decoded
        // range holds only what the bar itself wrote.
        Gfx_le* end = DrawGraphBar(list, c.length, 255, 0, 0, c.thickness, c.rowOffset);
        const Decoded d = decode(list, end);
        ASSERT_EQ(d.colours.size(), 1u); // the colour always comes first
        EXPECT_EQ(d.rects, c.rects);
        // The position moves by the whole length even when the drawing is cut: from 25 by 10 it
        // ends at 35, although the bar stops at 30.
        EXPECT_FLOAT_EQ(gNextGraphPosition, c.start + c.length);
    }
}

TEST_F(SpeedGraphDraw, ABarOfNoLengthWritesNothingAndLeavesThePosition) {
    // The position is not reset between the two lengths, so the second round starts from 8; only
    // the comparison with the value taken before the calls matters.
    for (f32 length : {0.0f, -3.0f}) {
        UpdateGraphPosition(4);
        const f32 before = gNextGraphPosition;
        EXPECT_EQ(DrawGraphBar(list, length, 1, 2, 3, 2, 0), list);
        EXPECT_EQ(DrawGraphBarWithSimpleOffset(list, length, 1, 2, 3), list);
        EXPECT_EQ(gNextGraphPosition, before);
    }
}

TEST_F(SpeedGraphDraw, TheColourIsOneFiveFiveFiveOneValueInBothHalves) {
    Gfx_le* end = DrawGraphBar(list, 1, 255, 128, 8, 2, 0);
    // 31 << 11 | 16 << 6 | 1 << 1 | 1
    EXPECT_EQ(decode(list, end).colours.at(0), 0xFC03FC03u);
}

TEST_F(SpeedGraphDraw, TheSimpleOffsetBarIsTwoPixelsOnePixelDown) {
    Gfx_le* end = DrawGraphBarWithSimpleOffset(list, 1, 0, 0, 0);
    EXPECT_EQ(decode(list, end).rects, (std::vector<Rect>{{50, 19, 71, 20}}));
}

TEST_F(SpeedGraphDraw, AlignmentGoesToTheStartOfTheNextRow) {
    // A position already on a row's start still moves on a whole row, 10 to 20, so aligning twice
    // skips a row.
    const struct { f32 at, to; } cases[] = {{0, 10}, {10, 20}, {9.99f, 10}, {23.5f, 30}};
    for (const auto& c : cases) {
        InitializeSpeedGraphDL(list);
        UpdateGraphPosition(c.at);
        AlignGraphPosition();
        EXPECT_EQ(gNextGraphPosition, c.to) << c.at;
        EXPECT_EQ(gCurrentGraphPosition, c.to) << c.at;
    }
}

TEST_F(SpeedGraphDraw, OffsetBarsEndTheirLengthAfterTheLastAlignment) {
    AlignGraphPosition();   // both at 10
    UpdateGraphPosition(3); // next at 13
    // 5 after the alignment ends at 15: a bar of 2 units from 13.
    Gfx_le* end = DrawAdjustedGraphBar(list, 5, 0, 0, 0);
    // Units 3 to 5 of row 1: 50 + 65.7 gives x 115 and 50 + 109.5 gives 159.
    EXPECT_EQ(decode(list, end).rects, (std::vector<Rect>{{115, 26, 159, 27}}));
    EXPECT_FLOAT_EQ(gNextGraphPosition, 15);
    // Already past 12 after the alignment: nothing, not even the colour.
    EXPECT_EQ(DrawGraphBarWithOffset(list, 2, 0, 0, 0, 4, 0), list);
    EXPECT_FLOAT_EQ(gNextGraphPosition, 15);
}

TEST_F(SpeedGraphDraw, TheRulerHasElevenTicksOnEachReachedRow) {
    const s32 ticks[] = {50, 71, 93, 115, 137, 159, 181, 203, 225, 247, 269};
    const struct {
        f32 position;
        s32 rows;
    } cases[] = {{0, 1}, {9.5f, 1}, {10, 2}, {25, 3}, {80, 3}, {-12, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        InitializeSpeedGraphDL(list);
        // Set directly, since the ruler depends on the position alone. It stops at three rows
        // however far the position is, and a position of -12 gives no tick but still one colour.
        gNextGraphPosition = c.position;
        Gfx_le* end = DrawVerticalLines(list, 255, 255, 255);
        const Decoded d = decode(list, end);
        EXPECT_EQ(d.colours.size(), 1u);
        // A wrong count must end the test here, because the loops below index the rectangles by
        // it.
        ASSERT_EQ(d.rects.size(), static_cast<size_t>(11 * c.rows));
        for (s32 k = 0; k < c.rows; k++) {
            for (s32 i = 0; i < 11; i++) {
                const Rect want{ticks[i], 18 + 7 * k, ticks[i], 21 + 7 * k};
                EXPECT_EQ(d.rects[static_cast<size_t>(11 * k + i)], want);
            }
        }
    }
}

TEST_F(SpeedGraphDraw, TheSetUpIsFillModeWithoutDepthAndResetsBothPositions) {
    // 17 aligned to 20 makes both positions non-zero, so the zeros below show a real reset.
    UpdateGraphPosition(17);
    AlignGraphPosition();
    Gfx_le* end = InitializeSpeedGraphDL(list);
    EXPECT_EQ(gNextGraphPosition, 0.0f);
    EXPECT_EQ(gCurrentGraphPosition, 0.0f);
    const u32 want[][2] = {
        {0xBA000C02u, 0}, {0xBA000602u, 0xC0u},       {0xB6000000u, 1},           {0xE7000000u, 0},
        {0xBA001301u, 0}, {0xBA001402u, 0x00300000u}, {0xB900031Du, 0x0F0A4000u}, {0xBA001701u, 0x00800000u},
    };
    ASSERT_EQ(end - list, 8);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(static_cast<u32>(list[i].w0), want[i][0]) << i;
        EXPECT_EQ(static_cast<u32>(list[i].w1), want[i][1]) << i;
    }
}

} // namespace
