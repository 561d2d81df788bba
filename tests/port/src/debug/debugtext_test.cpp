// The debug text layer: cells, cursor wrap, colour pairs and the rectangles it draws.
#include "debug/debugtext.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/vi.h"

namespace {

// Each test starts with a 320 x 240 screen, an empty buffer, and opaque white text on opaque
// black.
class DebugText : public testing::Test {
  protected:
    void SetUp() override {
        viSetXY(320, 240);
        debmenuResetBuffer();
        debmenuSetFgColour(255, 255, 255, 255);
        debmenuSetEnvColor(0, 0, 0, 255);
    }
};

// One decoded texture rectangle: pixel corners and texture start in texels.
struct Rect {
    // The corners are in pixels, with x1 and y1 as the right and bottom edges. A cell is 4 x 7
    // pixels, so cell (5, 1) covers 20 to 24 across and 7 to 14 down.
    u32 x0, y0, x1, y1, s, t;
    // The default comparison lets whole vectors of rectangles be checked with one EXPECT_EQ.
    bool operator==(const Rect&) const = default;
};

// What a drawn list contains, sorted by kind. The last count takes commands that decode() does not
// recognise, so a test can require that there are none.
struct Decoded {
    std::vector<Rect> rects;
    std::vector<u32> prim; // primitive colours set, in order
    int calls = 0;
    int other = 0;
};

// Walks the list from its start up to the returned end pointer. A texture rectangle takes three
// commands, the later two carrying the texture start and the step, so the loop skips two more
// after reading one.
Decoded decode(const Gfx_le* from, const Gfx_le* to) {
    Decoded d;
    for (const Gfx_le* g = from; g < to; g++) {
        const u32 op = static_cast<u32>(g->w0 >> 24);
        if (op == 0xE4) {
            EXPECT_LE(g + 3, to);
            EXPECT_EQ(g[1].w0 >> 24, 0xB4u);
            EXPECT_EQ(g[2].w0 >> 24, 0xB3u);
            EXPECT_EQ(g[2].w1, 0x04000400u); // one texel a pixel
            Rect r;
            // Screen positions are 12-bit numbers in quarter pixels: a right edge of 24 is stored
            // as 96.
            r.x1 = static_cast<u32>(g->w0 >> 12 & 0xFFF) / 4;
            r.y1 = static_cast<u32>(g->w0 & 0xFFF) / 4;
            r.x0 = static_cast<u32>(g->w1 >> 12 & 0xFFF) / 4;
            r.y0 = static_cast<u32>(g->w1 & 0xFFF) / 4;
            // Texture positions have five fractional bits, hence the division by 32.
            r.s = static_cast<u32>(g[1].w1 >> 16 & 0xFFFF) / 32;
            r.t = static_cast<u32>(g[1].w1 & 0xFFFF) / 32;
            d.rects.push_back(r);
            g += 2;
        } else if (op == 0xFA) {
            d.prim.push_back(static_cast<u32>(g->w1));
        } else if (op == 0x06) {
            // The command word is compared with a host address, so it must be wide enough to hold
            // a pointer.
            EXPECT_EQ(g->w1, reinterpret_cast<uintptr_t>(g_DebugMenuTextureDisplayList));
            d.calls++;
        } else if (op != 0xFB) {
            d.other++;
        }
    }
    return d;
}

TEST_F(DebugText, CharactersDrawAsFontRectanglesAtTheirCells) {
    debmenuSetPositionAndWriteString(0, 0, "A");  // cell (5, 1)
    debmenuSetPositionAndWriteString(10, 3, "~"); // cell (15, 4)
    Gfx_le list[64];
    // With 100000 commands free there is no shortage, so both characters must be drawn and the
    // share is the full 256.
    Gfx_le* end = debmenuDrawWithRoom(list, 100000);
    const Decoded d = decode(list, end);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.other, 0);
    // 'A' = 65: s = (65 mod 32) * 4 = 4, t = (65 - 32) / 32 * 7 = 7.
    // '~' = 126: s = 30 * 4 = 120, t = 94 / 32 * 7 = 14.
    const std::vector<Rect> want = {{20, 7, 24, 14, 4, 7}, {60, 28, 64, 35, 120, 14}};
    EXPECT_EQ(d.rects, want);
    EXPECT_EQ(d.prim, std::vector<u32>{0xFFFFFF00u}); // one pair: white, alpha 255 stored as 0
    EXPECT_EQ(g_DebugMenuPercentage, 256);
}

// For an empty buffer not even the colours or the font's display list are emitted: the returned
// pointer is the one passed in.
TEST_F(DebugText, AnEmptyBufferEmitsNothing) {
    Gfx_le list[4];
    EXPECT_EQ(debmenuDrawWithRoom(list, 100000), list);
}

// The share is worked out from what is free above a reserve of 4096. With 64 free and 128 needed
// it is 64 * 255 / 128 = 127, rounded down. When the room suffices the share is 256, not 255.
TEST_F(DebugText, ShortageThinsTheText) {
    debmenuSetPositionAndWriteString(0, 0, "AB");
    // Need 2 x 48 + 32 = 128 bytes.
    struct Case {
        // The room the caller claims to have left, followed by the share of the text that should
        // then be drawn.
        s32 freeCommands;
        s32 share;
    };
    const Case cases[] = {
        {4096 + 128, 256}, // exactly enough
        {4096 + 64, 127},  // 64 * 255 / 128
        {4096, 0},         // nothing above the reserve
        {100, 0},
    };
    // The text is written once and drawn for each case, so drawing must leave the buffer's
    // contents in place.
    for (const Case& c : cases) {
        Gfx_le list[64];
        Gfx_le* end = debmenuDrawWithRoom(list, c.freeCommands);
        EXPECT_EQ(g_DebugMenuPercentage, c.share) << c.freeCommands;
        const Decoded d = decode(list, end);
        if (c.share == 0) {
            EXPECT_TRUE(d.rects.empty());
            EXPECT_EQ(d.prim.size(), 1u); // colours still set
        }
        if (c.share == 256) {
            EXPECT_EQ(d.rects.size(), 2u);
        }
    }
}

TEST_F(DebugText, NoRectangleWhenFewerThan1024CommandsRemain) {
    debmenuSetPositionAndWriteString(0, 0, "A");
    Gfx_le list[16];
    // The need is tiny, but the list itself is nearly full.
    g_DebugMenuPercentage = 0;
    // 1020 lies just under the limit of 1024, so the single character must be left out.
    const Decoded d = decode(list, debmenuDrawWithRoom(list, 1020));
    EXPECT_TRUE(d.rects.empty());
}

TEST_F(DebugText, ColourPairsAreSharedAndRotate) {
    debmenuSetPos(0, 0);
    debmenuWriteChar('a');
    debmenuWriteChar('b');
    // Characters written in the same colours share one pair, so a run of text uses up a single
    // slot.
    EXPECT_EQ(g_DebugMenuTextBuffer[5][1][1], g_DebugMenuTextBuffer[6][1][1]);
    debmenuSetFgColour(192, 0, 0, 192);
    debmenuWriteChar('c');
    EXPECT_NE(g_DebugMenuTextBuffer[7][1][1], g_DebugMenuTextBuffer[5][1][1]);
    EXPECT_EQ(static_cast<u32>(g_DHudFgGbiPtrs[g_DebugMenuTextBuffer[7][1][1]].w1), 0xC000003Fu);
    // 32 more combinations: the rotation comes round and overwrites pair 0.
    for (s32 i = 0; i < 32; i++) {
        // There are 32 pairs. The first two are taken above, so these 32 new colours fill 2 to 31
        // and then reuse 0 and 1. The changing red value makes each combination new.
        debmenuSetFgColour(i, 1, 2, 255);
        // This call takes the cell directly, without adding the origin, and each write replaces
        // the last, so the cell ends up holding the final pair.
        debmenuWriteCharAtPos(0, 10, 'x');
    }
    EXPECT_EQ(g_DebugMenuTextBuffer[0][10][1], 1); // pairs 2-31, then 0 and 1 again
}

TEST_F(DebugText, CursorWrapsAtTheScreenColumnAndRow) {
    // 320 x 240: last column (320 - 13) / 4 = 76, last row (240 - 10) / 7 = 32.
    debmenuSetPos(70, 0); // column 75
    // The character goes into column 75. Advancing to 76 reaches the last column, so the cursor
    // returns to column 5 and moves from row 1 to row 2.
    debmenuWriteChar('y');
    EXPECT_EQ(g_DebugMenuTextBuffer[75][1][0], 'y');
    EXPECT_EQ(g_DebugMenuTextCurrentX, 5);
    EXPECT_EQ(g_DebugMenuTextCurrentY, 2);
    debmenuSetPos(0, 30); // row 31
    // The newline moves from row 31 to 32, the last row, so the cursor goes back to the top row,
    // 1.
    debmenuWriteChar('\n');
    EXPECT_EQ(g_DebugMenuTextCurrentY, 1);
    EXPECT_EQ(g_DebugMenuTextCurrentX, 5);
}

TEST_F(DebugText, WritesOutsideTheBufferAreDropped) {
    // A 640 x 480 screen lets the cursor run to column 156 and row 66, past the 80 x 35 cells.
    viSetXY(640, 480);
    u8 before[sizeof g_DebugMenuTextBuffer];
    // A copy of the whole buffer shows a stray write in any cell, not just near the cursor.
    memcpy(before, g_DebugMenuTextBuffer, sizeof before);
    debmenuSetPos(76, 0); // column 81
    debmenuPrintString("overrun");
    debmenuSetPos(0, 40); // row 41
    debmenuPrintString("below");
    // These three calls each step just outside one edge: left, right and bottom. The result is -1
    // when nothing is stored.
    EXPECT_EQ(debmenuWriteCharAtPos(-1, 0, 'z'), -1);
    EXPECT_EQ(debmenuWriteCharAtPos(80, 0, 'z'), -1);
    EXPECT_EQ(debmenuWriteCharAtPos(0, 35, 'z'), -1);
    EXPECT_EQ(memcmp(before, g_DebugMenuTextBuffer, sizeof before), 0);
    // (79, 34) is the last valid cell. It is written after the comparison because it does change
    // the buffer.
    EXPECT_GE(debmenuWriteCharAtPos(79, 34, 'z'), 0);
    EXPECT_EQ(g_DebugMenuTextBuffer[79][34][0], 'z');
}

TEST_F(DebugText, ZeroEmptiesACellAndOtherControlCharactersOnlyMove) {
    debmenuSetPositionAndWriteString(0, 0, "ab");
    debmenuSetPos(0, 0);
    // Zero is stored like a character and so erases the "a", while code 7 leaves "b" in place.
    // Both advance the cursor, from 5 to 7.
    debmenuWriteChar(0);
    debmenuWriteChar(7);
    EXPECT_EQ(g_DebugMenuTextBuffer[5][1][0], 0);
    EXPECT_EQ(g_DebugMenuTextBuffer[6][1][0], 'b');
    EXPECT_EQ(g_DebugMenuTextCurrentX, 7);
}

} // namespace
