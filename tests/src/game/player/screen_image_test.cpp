// Screen images as texture rectangles: the rectangle, its edge clipping, flips and the quarter
// turn, and the colour and combiner in front of it. Expected words are worked by hand from the
// 10.2 rectangle, 10.5 texture start and 5.10 step formats.
#include "game/player/screen_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Words = std::vector<std::pair<uint64_t, uint64_t>>;

// The pair brackets every expected rectangle. Both share the first word and differ only in the
// second, and both are still written when clipping leaves nothing to draw between them.
const std::pair<uint64_t, uint64_t> kPerspOff{0xBA001301, 0};
const std::pair<uint64_t, uint64_t> kPerspOn{0xBA001301, 0x80000};

// Copies the commands in [from, to) into pairs that gtest can compare and print; equal pointers
// give an empty list.
Words words(const Gfx_le* from, const Gfx_le* to) {
    Words w;
    for (const Gfx_le* g = from; g < to; g++) {
        w.emplace_back(g->w0, g->w1);
    }
    return w;
}

TEST(ScreenImage, RectanglesClipsAndFlips) {
    // The centre and half extents are in screen pixels, width and height in texels. In the first
    // case the rectangle runs from 0 to 32, and 32 x 4 = 0x080 fills both lower right fields of
    // 0xE4080080; the upper left corner is in the second word. The next command holds s in its
    // high half and t in its low half, in 1/32 texel, and the last holds the two steps in 1/1024
    // texel.
    struct Case {
        const char* name;
        f32 cx, cy, hw, hh;
        // A cut edge moves the start: 16 pixels lost at one texel each give 16 x 32 = 512. A flip
        // starts at the last texel, 31 x 32 = 992, and steps by -1024, or 0xFC00. With flipXY the
        // screen rectangle keeps its shape, but s runs down it and t across, so a cut at the top
        // moves s.
        s32 width, height, flipXY, flipX, flipY;
        Words want;
    } cases[] = {
        {"one texel a pixel",
         16,
         16,
         16,
         16,
         32,
         32,
         0,
         0,
         0,
         {kPerspOff, {0xE4080080, 0}, {0xB4000000, 0}, {0xB3000000, 0x04000400}, kPerspOn}},
        {"cut at the left edge starts 16 texels in",
         0,
         16,
         16,
         16,
         32,
         32,
         0,
         0,
         0,
         {kPerspOff, {0xE4040080, 0}, {0xB4000000, 512u << 16}, {0xB3000000, 0x04000400}, kPerspOn}},
        {"cut at the top edge",
         16,
         8,
         16,
         16,
         32,
         32,
         0,
         0,
         0,
         // yl = -32 of a 128 span: t = 32 × 32 × 32 / 128 = 256
         {kPerspOff, {0xE4080060, 0}, {0xB4000000, 256}, {0xB3000000, 0x04000400}, kPerspOn}},
        {"flipped across: from texel 31 backwards",
         16,
         16,
         16,
         16,
         32,
         32,
         0,
         1,
         0,
         {kPerspOff, {0xE4080080, 0}, {0xB4000000, 992u << 16}, {0xB3000000, 0xFC000400}, kPerspOn}},
        {"flipped down: from the last row upwards",
         16,
         16,
         16,
         16,
         32,
         32,
         0,
         0,
         1,
         {kPerspOff, {0xE4080080, 0}, {0xB4000000, 992}, {0xB3000000, 0x0400FC00}, kPerspOn}},
        {"half the size: two texels a pixel",
         8,
         8,
         8,
         8,
         32,
         32,
         0,
         0,
         0,
         {kPerspOff, {0xE4040040, 0}, {0xB4000000, 0}, {0xB3000000, 0x08000800}, kPerspOn}},
        {"a quarter turn cut at the top moves s",
         16,
         8,
         8,
         16,
         32,
         16,
         1,
         0,
         0,
         {kPerspOff, {0xE5060060, 0x00020000}, {0xB4000000, 256u << 16}, {0xB3000000, 0x04000400}, kPerspOn}},
        {"a quarter turn cut at the left moves t",
         4,
         16,
         8,
         16,
         16,
         32,
         1,
         0,
         0,
         // xl = -16 of a 64 span: t = 32 x 32 x 16 / 64 = 256; steps 16 / 32 and 32 / 16 texels a pixel
         {kPerspOff, {0xE5030080, 0}, {0xB4000000, 256}, {0xB3000000, 0x02000800}, kPerspOn}},
        {"a quarter turn flipped across and cut at the top",
         16,
         8,
         8,
         16,
         32,
         16,
         1,
         1,
         0,
         // s = 256 from the cut, then 32 x 32 - 256 - 32 = 736; dsdx = -(32 / 32 x 1024)
         {kPerspOff, {0xE5060060, 0x00020000}, {0xB4000000, 736u << 16}, {0xB3000000, 0xFC000400}, kPerspOn}},
        // Half-width 5 x 2^-26: 1 / 2^-23.26 x 1024 = 6,871,947,776, whose low 16 bits are 0x9A00.
        {"a tiny half-extent keeps the low bits of its huge step",
         16,
         16,
         7.4505806e-08f,
         16,
         1,
         32,
         0,
         0,
         0,
         {kPerspOff, {0xE4040080, 0x00040000}, {0xB4000000, 0}, {0xB3000000, 0x9A000400}, kPerspOn}},
        {"a step past 64 bits saturates",
         16,
         16,
         1e-30f,
         16,
         32,
         32,
         0,
         0,
         0,
         {kPerspOff, {0xE4040080, 0x00040000}, {0xB4000000, 0}, {0xB3000000, 0xFFFF0400}, kPerspOn}},
        {"wholly left of the screen", -40, 16, 16, 16, 32, 32, 0, 0, 0, {kPerspOff, kPerspOn}},
        {"wholly above the screen", 16, -40, 16, 16, 32, 32, 0, 0, 0, {kPerspOff, kPerspOn}},
    };
    for (const Case& c : cases) {
        Gfx_le list[16] = {};
        // The cursor starts at the head of the list and the call advances it past what it wrote,
        // so list to g is exactly the output. Sixteen zeroed entries leave room beyond the five
        // commands expected at most.
        Gfx_le* g = list;
        f32 at[2] = {c.cx, c.cy};
        f32 half[2] = {c.hw, c.hh};
        draw_textured_rectangle(&g, at, half, c.width, c.height, c.flipXY, c.flipX, c.flipY);
        EXPECT_EQ(words(list, g), c.want) << c.name;
    }
}

TEST(ScreenImage, ColourAndCombinerOnlyWithARectangle) {
    struct Case {
        const char* name;
        s32 mipmapped, highlight;
        // The two words of the combiner command expected for each pair of flags. The last row sets
        // both flags and must equal the mipmapped row, which fixes their precedence.
        uint64_t combine0, combine1;
    } cases[] = {
        {"plain", 0, 0, 0xFC129A25, 0xFF37FFFF},
        {"highlighted", 0, 1, 0xFC129BFF, 0xFFFFFE38},
        {"mipmapped", 1, 0, 0xFC26A005, 0x1F1493FF},
        {"mipmapped wins over highlighted", 1, 1, 0xFC26A005, 0x1F1493FF},
    };
    for (const Case& c : cases) {
        Gfx_le list[16] = {};
        Gfx_le* g = list;
        f32 at[2] = {16, 16};
        f32 half[2] = {16, 16};
        // The colour bytes 1, 2, 3, 4 all differ, so the packed word 0x01020304 also proves their
        // order.
        Gfx_le* end =
            display_image_at_position(&g, at, half, 32, 32, 0, 0, 0, 1, 2, 3, 4, c.mipmapped, c.highlight);
        // The returned pointer is the advanced cursor itself, so a caller may carry on from
        // either.
        EXPECT_EQ(end, g) << c.name;
        const Words w = words(list, g);
        // Colour, combiner and the five rectangle commands make seven. This is an assertion that
        // stops the test, because the indexing below would run past a shorter list.
        ASSERT_EQ(w.size(), 7u) << c.name;
        EXPECT_EQ(w[0], (std::pair<uint64_t, uint64_t>{0xFB000000, 0x01020304})) << c.name;
        EXPECT_EQ(w[1], (std::pair<uint64_t, uint64_t>{c.combine0, c.combine1})) << c.name;
        // Index 3, as index 2 is the command that opens the rectangle.
        EXPECT_EQ(w[3], (std::pair<uint64_t, uint64_t>{0xE4080080, 0})) << c.name;
    }
    // No extent, no commands at all: not even the colour.
    for (auto [hw, hh] : {std::pair<f32, f32>{0, 16}, {16, 0}, {-1, 16}}) {
        // A zero or negative half extent returns before anything is written, in contrast to a
        // rectangle wholly off the screen, which still leaves its bracketing pair.
        Gfx_le list[4] = {};
        Gfx_le* g = list;
        f32 at[2] = {16, 16};
        f32 half[2] = {hw, hh};
        EXPECT_EQ(display_image_at_position(&g, at, half, 32, 32, 0, 0, 0, 255, 255, 255, 255, 0, 0), list);
        // The cursor has not moved, so the same g serves for the second function, which must also
        // leave it at the head.
        draw_textured_rectangle(&g, at, half, 32, 32, 0, 0, 0);
        EXPECT_EQ(g, list);
    }
}

} // namespace
