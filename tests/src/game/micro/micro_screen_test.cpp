// The emulated screen: cells drawn into the 4-bit tiles with INK, PAPER, BRIGHT and FLASH,
// only dirty cells redrawn, the FLASH phase every 25 redraws, the palette, and the 154 commands
// that put the tiles on the 320x240 view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/micro/micro.h"
#include "game/micro/micro_screen.h"
#include "micro_machine.h"

namespace {

// Bytes in one tile: 64 rows of 64 texels at 4 bits, or 32 bytes a row.
constexpr u32 kTile = 2048;

// A machine on the test's buffers with blank screen memory and a HALT at 0x8000.
mt::Machine blankMachine() {
    // The machine is set up on raw pointers into these vectors. Returning the local elides or
    // moves it, and a moved vector keeps its heap buffer, so the pointers stay good; a copy would
    // leave them pointing at freed memory.
    mt::Machine m;
    mt::SnaFields f;
    f.sp = 0x9000;
    // ASSERT_TRUE would not compile here, as it returns without a value from a function that must
    // give a Machine.
    EXPECT_TRUE(m.build(mt::romImage("nop"), mt::snapshot(f, 0x8000, {{0x8000, "di\nhalt"}})));
    return m;
}

TEST(MicroScreen, PaletteHalfAndFullIntensity) {
    // Colour bits: 1 blue, 2 red, 4 green; 16 of 31 per component at half intensity.
    for (int n = 0; n < 16; n++) {
        const u16 level = n < 8 ? 16 : 31;
        // Entries are 5-5-5-1: red from bit 11, green from bit 6, blue from bit 1, and alpha in
        // bit 0, set throughout. Entry 7 is 0x8000 + 0x0400 + 0x0020 + 1 = 0x8421.
        const u16 expect = static_cast<u16>(((n & 2) ? level << 11 : 0) | ((n & 4) ? level << 6 : 0) |
                                            ((n & 1) ? level << 1 : 0) | 1);
        EXPECT_EQ(spec_palette[n], expect) << n;
    }
    EXPECT_EQ(spec_palette[7], 0x8421);
    EXPECT_EQ(spec_palette[15], 0xFFFF);
}

// A texel byte holds two pixels, the left one in the high nibble, and BRIGHT adds 8 to ink and
// paper alike. Attribute 0x47 has ink 15 and paper 8, so the bits 10 come out as 0xF8; 0x0A has
// paper 1 and ink 2, so 0xC3 gives 22 11 11 22.
TEST(MicroScreen, CellColours) {
    const struct {
        const char* name;
        u8 attr, bits, phase;
        u8 texels[4];
    } cases[] = {
        {"bright white ink on black", 0x47, 0xAA, 0, {0xF8, 0xF8, 0xF8, 0xF8}},
        {"white ink on black", 0x07, 0xAA, 0, {0x70, 0x70, 0x70, 0x70}},
        {"leftmost pixel", 0x07, 0x80, 0, {0x70, 0x00, 0x00, 0x00}},
        {"flash phase 0", 0x87, 0xF0, 0, {0x77, 0x77, 0x00, 0x00}},
        {"flash phase 1 swaps", 0x87, 0xF0, 1, {0x00, 0x00, 0x77, 0x77}},
        {"paper from bits 3-5", 0x38, 0x0F, 0, {0x77, 0x77, 0x00, 0x00}},
        {"blue paper, red ink", 0x0A, 0xC3, 0, {0x22, 0x11, 0x11, 0x22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mt::Machine m = blankMachine();
        m.memory[0x5800] = c.attr;
        for (int line = 0; line < 8; line++) {
            // The eight pixel lines of a cell lie 256 bytes apart in screen memory.
            m.memory[0x4000 + line * 256] = c.bits;
        }
        D_8004ED04 = c.phase;
        sub_GAME_7F0D28E0(m.memory.data() + 0x4000, 0, 0, m.texture.data());
        for (int line = 0; line < 8; line++) {
            EXPECT_EQ(0, memcmp(m.texture.data() + line * 32, c.texels, 4)) << "texel row " << line;
        }
        // The phase is a global that outlives the machine, so it is put back for the tests that
        // follow. A failed EXPECT does not return, so this line still runs.
        D_8004ED04 = 0;
    }
}

// Tiles lie four across and three down, each 8 by 8 cells. A cell starts at tile * 2048 + (row %
// 8) * 256 + (column % 8) * 4. Row 23, column 31 is in tile 2 * 4 + 3 = 11, at texel row 56 and
// byte 28.
TEST(MicroScreen, CellsLandInTheirTiles) {
    const struct {
        u16 bitmap, attr;
        u32 texture; // first texel byte of the cell
    } cases[] = {
        {0x4000, 0x5800, 0},                         // row 0, column 0: tile 0
        {0x4007, 0x5807, 28},                        // column 7: byte 28 of tile 0
        {0x4008, 0x5808, kTile},                     // column 8: tile 1
        {0x4800, 0x5900, 4 * kTile},                 // row 8: tile row 1
        {0x4020, 0x5820, 8 * 32},                    // row 1: texel row 8
        {0x50FF, 0x5AFF, 11 * kTile + 56 * 32 + 28}, // row 23, column 31: tile 11
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitmap);
        mt::Machine m = blankMachine();
        std::fill(m.memory.begin() + 0x5800, m.memory.begin() + 0x5B00, 0x07);
        // A filler no cell here can produce: the blank ones draw 0x00 and the marked one 0xF8 or
        // 0x88. Any 0xEE left over is a cell that was not drawn.
        std::fill(m.texture.begin(), m.texture.end(), 0xEE);
        m.memory[c.bitmap] = 0x80;
        // BRIGHT makes this cell's paper 8, so its 0x88 stands out from the 0x00 of its
        // neighbours.
        m.memory[c.attr] = 0x47;
        sub_GAME_7F0D2A84(m.memory.data() + 0x4000, m.texture.data());
        EXPECT_EQ(m.texture[c.texture], 0xF8);
        EXPECT_EQ(m.texture[c.texture + 1], 0x88);
        EXPECT_EQ(m.texture[c.texture + 32], 0x88) << "the next pixel line is blank";
        EXPECT_EQ(std::count(m.texture.begin(), m.texture.end(), 0xEE), 0)
            << "every cell drawn on the first frame";
        // Drawing a cell also clears its flag, so all 768 are zero afterwards.
        EXPECT_EQ(std::count(m.dirty.begin(), m.dirty.end(), 0), 768);
    }
}

TEST(MicroScreen, OnlyDirtyCellsAreRedrawn) {
    mt::Machine m = blankMachine();
    std::fill(m.memory.begin() + 0x5800, m.memory.begin() + 0x5B00, 0x07);
    // Uses up the flags of the new machine, so that the next redraw depends on the one set below.
    sub_GAME_7F0D2A84(m.memory.data() + 0x4000, m.texture.data());
    // Writes made straight to memory bypass the processor and raise no flag, so cell 0 keeps its
    // old texels.
    m.memory[0x4000] = 0xFF; // cell 0, not flagged
    m.memory[0x4001] = 0xFF; // cell 1, flagged
    m.dirty[1] = 1;
    sub_GAME_7F0D2A84(m.memory.data() + 0x4000, m.texture.data());
    EXPECT_EQ(m.texture[0], 0x00);
    EXPECT_EQ(m.texture[4], 0x77);
}

TEST(MicroScreen, FlashFlipsOnEvery25thRedrawAndRedrawsAll) {
    mt::Machine m = blankMachine();
    // The redraw count and the phase are the screen's own state; earlier tests leave them moved.
    D_8004ED08 = 0;
    D_8004ED04 = 0;
    // FLASH with ink 7 on paper 0 over an empty bitmap: every texel is 0 in phase 0 and 7 in phase
    // 1, so one byte tells which phase a cell was drawn in.
    std::fill(m.memory.begin() + 0x5800, m.memory.begin() + 0x5B00, 0x87);
    for (int n = 1; n <= 24; n++) {
        sub_GAME_7F0D2A84(m.memory.data() + 0x4000, m.texture.data());
    }
    EXPECT_EQ(D_8004ED04, 0);
    EXPECT_EQ(m.texture[0], 0x00); // paper 0
    sub_GAME_7F0D2A84(m.memory.data() + 0x4000, m.texture.data());
    EXPECT_EQ(D_8004ED04, 1);
    EXPECT_EQ(m.texture[0], 0x77) << "phase 1 shows ink 0 on paper 7";
    // Byte 23,552 is 1,024 into tile 11: texel row 32, the cell at row 20, column 24. No flag was
    // raised for it, so the flip itself must have redrawn it.
    EXPECT_EQ(m.texture[23 * kTile / 2], 0x77) << "every cell redrawn";
    for (int n = 26; n <= 50; n++) {
        sub_GAME_7F0D2A84(m.memory.data() + 0x4000, m.texture.data());
        EXPECT_EQ(D_8004ED04, n == 50 ? 0 : 1) << n;
    }
}

// 0x4800 and 0x5900 are the bitmap and attribute of row 8, column 0, the first cell of tile 4.
// Attribute 0x0E is ink 6 on paper 1, and one run_micro_game call both runs the program and draws
// its result.
TEST(MicroScreen, ProgramWriteToTheMiddleThirdShowsInTileRow1) {
    mt::Machine m;
    mt::SnaFields f;
    f.sp = 0x9000;
    ASSERT_TRUE(m.build(
        mt::romImage("nop"),
        mt::snapshot(f, 0x8000, {{0x8000, "ld a,0xff\nld (0x4800),a\nld a,0x0e\nld (0x5900),a\ndi\nhalt"}})));
    run_micro_game();
    EXPECT_EQ(m.texture[4 * kTile], 0x66); // yellow ink 6
    EXPECT_EQ(m.texture[4 * kTile + 3], 0x66);
    EXPECT_EQ(m.texture[4 * kTile + 32], 0x11); // blue paper 1 on the next line
}

u32 op(const Gfx_le& g) {
    // The command number is the top byte of the 32-bit command word; the mask drops anything above
    // it should w0 be wider.
    return static_cast<u32>(g.w0 >> 24) & 0xFF;
}

TEST(MicroScreen, DrawCommands) {
    mt::Machine m = blankMachine();
    Gfx_le list[200] = {};
    Gfx_le* end = micro_draw_screen(list);
    // 10 set-up commands and 12 for each of the 12 tiles. A fatal check, because the indexing
    // below relies on this layout.
    ASSERT_EQ(end - list, 154);
    const u32 head[10] = {0xE7, 0xBA, 0xFD, 0xF5, 0xF0, 0xBA, 0xB9, 0xFC, 0xBA, 0xBB};
    for (int k = 0; k < 10; k++) {
        EXPECT_EQ(op(list[k]), head[k]) << k;
    }
    EXPECT_EQ(list[2].w1, reinterpret_cast<uintptr_t>(spec_palette));
    EXPECT_EQ(list[2].w0 & 0x00F80000, 0x00100000u) << "RGBA, 16-bit entries";
    // The tile number sits at bit 24 and the entry count less one at bit 14: 15 << 14 = 0x3C000.
    EXPECT_EQ(list[4].w1, 0x0703C000u) << "tile 7, 16 entries";
    EXPECT_EQ(list[9].w0, 0xBB000001u) << "texturing on";
    EXPECT_EQ(list[9].w1, 0xFFFFFFFFu) << "full scale";
    const u32 perTile[12] = {0xE7, 0xE8, 0xFD, 0xF5, 0xE6, 0xF3, 0xE7, 0xF5, 0xF2, 0xE4, 0xB4, 0xB3};
    for (u32 tr = 0; tr < 3; tr++) {
        for (u32 tc = 0; tc < 4; tc++) {
            SCOPED_TRACE(tr * 4 + tc);
            const Gfx_le* t = list + 10 + 12 * (tr * 4 + tc);
            for (int k = 0; k < 12; k++) {
                EXPECT_EQ(op(t[k]), perTile[k]) << k;
            }
            // A row of four tiles takes 4 * 2048 = 8192 bytes.
            EXPECT_EQ(t[2].w1, reinterpret_cast<uintptr_t>(m.texture.data() + tr * 8192 + tc * 2048));
            EXPECT_EQ(t[7].w0 & 0x00F80000, 0x00400000u) << "colour-indexed, 4-bit";
            // The field counts 64-bit words, so 4 of them make 32 bytes.
            EXPECT_EQ((t[7].w0 >> 9) & 0x1FF, 4u) << "32 bytes a row";
            EXPECT_EQ((t[7].w1 >> 20) & 0xF, 0u) << "palette 0";
            // Screen pixels in 10.2 fixed point: lower right in the first word, upper left in the second.
            EXPECT_EQ((t[9].w0 >> 12) & 0xFFF, (96 + 64 * tc) * 4);
            // The 256x192 picture is centred in 320x240, with margins of 32 and 24 pixels. Tile 0
            // covers (32, 24) to (96, 88).
            EXPECT_EQ(t[9].w0 & 0xFFF, (88 + 64 * tr) * 4);
            EXPECT_EQ((t[9].w1 >> 12) & 0xFFF, (32 + 64 * tc) * 4);
            EXPECT_EQ(t[9].w1 & 0xFFF, (24 + 64 * tr) * 4);
            EXPECT_EQ(t[10].w1, 0u) << "from texel (0, 0)";
            // Each half is a step in 5.10 fixed point, where 0x0400 is 1.0.
            EXPECT_EQ(t[11].w1, 0x04000400u) << "one texel per pixel";
        }
    }
    const Gfx_le* last = list + 10 + 12 * 11;
    // Tile 11 spelled out in full, as a check on the formulas above: lower right (288, 216) times
    // 4 is 0x480 and 0x360, upper left (224, 152) times 4 is 0x380 and 0x260.
    EXPECT_EQ(last[9].w0, 0xE4480360u);
    EXPECT_EQ(last[9].w1, 0x00380260u);
}

} // namespace
