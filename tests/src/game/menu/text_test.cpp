// 2D text: pen advances, newlines, measuring, clipping, rotation, wrapping and the source bound
// that keeps a wrap inside its buffer, Japanese glyphs, the texture-load words of a glyph,
// refused glyphs and bytes, and the 2D helpers. Fonts are built in the cartridge form and loaded
// through the conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/vi.h"
#include "font_builder.h"
#include "game/lang/language.h"
#include "game/menu/text.h"
#include "gfx_builder.h"
#include "kernel/port_addr.h"

namespace {

// Glyph tables start at '!', code 33, so a character's index is its code less 33.
constexpr s32 kA = 'A' - 33, kB = 'B' - 33, kW = 'W' - 33, kBar = '|' - 33, kH = 'H' - 33;

// 'A' 6 wide, class 1; 'B' 8 wide, class 2; 'W' 20 wide; "|" 12 rows in all; kerning A→B 2.
tst::FontSpec baseSpec() {
    tst::FontSpec s;
    for (auto& g : s.glyphs) {
        g = {0, 10, 6, 0, 0, 0xFF};
    }
    s.glyphs[kA] = {2, 10, 6, 1, 0, 0xFF};
    s.glyphs[kB] = {2, 10, 8, 2, 0, 0xFF};
    s.glyphs[kW] = {2, 10, 20, 0, 0, 0xFF};
    s.glyphs[kBar] = {1, 11, 2, 0, 0, 0xFF};
    // The kerning table is 13 by 13, indexed by the previous glyph's class times 13 plus the next
    // one's. The value is taken off the pen advance, so B after A moves 8 + 1 - 2 = 7 and A after
    // B is not kerned.
    s.kerning[1 * 13 + 2] = 2;
    return s;
}

struct Cmd {
    u32 op;
    // Kept at 64 bits because a texture command carries a host pointer in w1, which the
    // texture-load test compares whole.
    u64 w0, w1;
};

std::vector<Cmd> cmds(const Gfx_le* from, const Gfx_le* to) {
    std::vector<Cmd> v;
    for (const Gfx_le* g = from; g < to; g++) {
        v.push_back({static_cast<u32>(g->w0 >> 24), g->w0, g->w1});
    }
    return v;
}

size_t countOp(const std::vector<Cmd>& v, u32 op) {
    size_t n = 0;
    for (const Cmd& c : v) {
        n += c.op == op;
    }
    return n;
}

std::vector<Cmd> rects(const std::vector<Cmd>& v) {
    std::vector<Cmd> r;
    for (size_t i = 0; i < v.size(); i++) {
        // 0xE4 is the plain texture rectangle and 0xE5 the flipped one that rotated text uses.
        if (v[i].op == 0xE4 || v[i].op == 0xE5) {
            r.push_back(v[i]);
        }
    }
    return r;
}

struct Rect {
    s32 ulx, uly, lrx, lry;
    s32 t;
};

Rect decode(const std::vector<Cmd>& v, size_t rectIndex) {
    size_t seen = 0;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i].op == 0xE4 || v[i].op == 0xE5) {
            if (seen++ == rectIndex) {
                return {static_cast<s32>((v[i].w1 >> 12 & 0xFFF) / 4),
                        static_cast<s32>((v[i].w1 & 0xFFF) / 4),
                        static_cast<s32>((v[i].w0 >> 12 & 0xFFF) / 4),
                        static_cast<s32>((v[i].w0 & 0xFFF) / 4), static_cast<s32>(v[i + 1].w1 & 0xFFFF)};
            }
        }
    }
    return {-1, -1, -1, -1, -1};
}

class Text : public ::testing::Test {
  protected:
    void SetUp() override {
        // The text settings are globals shared by all tests, so each test starts from the same
        // ones. The 320 by 240 screen is what the edge cases of the clipping test rely on.
        viSetXY(320, 240);
        text_spacing = 0;
        text_orientation = 0;
        text_wordwrap = 0;
        overlap_correction = -1;
        // The language switch may have been set before the fixture ran, so its old value is kept
        // and put back in TearDown rather than assumed to be 0.
        savedJ_ = j_text_trigger;
        j_text_trigger = 0;
    }
    void TearDown() override {
        text_spacing = 0;
        text_orientation = 0;
        j_text_trigger = savedJ_;
    }
    // The pen is passed by pointer and left where the text ended, which is how the tests read the
    // advances. textRender is given no buffer size, so a text must stay short enough for its
    // commands to fit in the 4096 of buf_.
    std::vector<Cmd> render(tst::LoadedFont& f, const std::string& s, s32* x, s32* y, s32 w = 300,
                            s32 h = 200, u32 yOff = 0, s32 lh = 0) {
        Gfx_le* end =
            textRender(buf_.data(), x, y, s.c_str(), f.chars(), f.get(), 0x11223344, w, h, yOff, lh);
        return cmds(buf_.data(), end);
    }
    std::vector<Gfx_le> buf_ = std::vector<Gfx_le>(4096);
    s32 savedJ_ = 0;
};

TEST_F(Text, PenAdvancesWithKerningSpacingAndTheSpace) {
    // A glyph advances its width plus 1 plus the spacing, less the kerning, and a space advances
    // 5: "A B" ends at 10 + 7 + 5 + 9 = 31. Skipped bytes do not break a kerning pair, so B still
    // moves 7 after one. The literals are split because B is a hex digit and would otherwise join
    // the escape.
    struct Case {
        const char* name;
        std::string text;
        s32 spacing;
        s32 endX;
        size_t drawn;
    } cases[] = {
        {"space between", "A B", 0, 10 + 7 + 5 + 9, 2},
        {"kerning pair", "AB", 0, 10 + 7 + 7, 2},
        {"extra spacing", "AB", 3, 10 + 10 + 10, 2},
        {"control byte",
         std::string("A\x01"
                     "B"),
         0, 10 + 7 + 7, 2},
        {"byte 127",
         std::string("A\x7f"
                     "B"),
         0, 10 + 7 + 7, 2},
        {"pair cut by the end", std::string("A\x85"), 0, 10 + 7, 1},
        {"empty", "", 0, 10, 0},
    };
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    // The base font must load with no glyph refused; otherwise a missing rectangle below could
    // come from loading instead of drawing.
    ASSERT_EQ(f.refused(), 0);
    for (const Case& c : cases) {
        setTextSpacingInverted(c.spacing);
        s32 x = 10, y = 20;
        const auto v = render(f, c.text, &x, &y);
        EXPECT_EQ(x, c.endX) << c.name;
        EXPECT_EQ(y, 20) << c.name;
        EXPECT_EQ(rects(v).size(), c.drawn) << c.name;
        // Even an empty text sets the colour, so the list has a first command to look at. A null
        // text, checked at the end, writes nothing at all.
        ASSERT_FALSE(v.empty()) << c.name;
        EXPECT_EQ(v[0].w0, 0xFA000000u) << c.name;
        EXPECT_EQ(v[0].w1, 0x11223344u) << c.name;
    }
    s32 x = 0, y = 0;
    EXPECT_EQ(textRender(buf_.data(), &x, &y, nullptr, f.chars(), f.get(), 0, 9, 9, 0, 0), buf_.data())
        << "a null text emits nothing";
}

// A newline moves down by the rows of "|", 12 here, unless a line height is passed, as with 30.
// With a correction other than -1, a newline that finds the pen at the line's start moves by the
// correction instead: "A\n\nB" goes 12 for the first and 8 for the second, from 20 to 40.
TEST_F(Text, NewlineAdvanceWithAndWithoutOverlapCorrection) {
    struct Case {
        s32 overlap;
        std::string text;
        s32 lineHeight;
        s32 endY;
    } cases[] = {
        {-1, "A\n\nB", 0, 20 + 12 + 12}, // "|" is 1 + 11 rows
        {8, "A\n\nB", 0, 20 + 12 + 8},   // the second newline meets the pen at the line's start
        {8, "\n", 0, 20 + 8},
        {-1, "A\nB", 30, 20 + 30},
    };
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    for (const Case& c : cases) {
        setTextOverlapCorrection(c.overlap);
        s32 x = 10, y = 20;
        render(f, c.text, &x, &y, 300, 200, 0, c.lineHeight);
        EXPECT_EQ(y, c.endY) << c.overlap << " " << c.text.size();
    }
}

// The height counts only the line breaks, so a single line measures 0, and the width is that of
// the widest line. A space just before a newline is not counted: "A \nB" is 7 wide, not 12. Codes
// from 0x80 take two bytes and are 12 wide, or 16 in the large set; a first byte without its
// second adds nothing.
TEST_F(Text, MeasureWidthsAndLineHeights) {
    struct Case {
        const char* name;
        std::string text;
        bool japanese;
        s32 h, w;
    } cases[] = {
        {"one line", "A", false, 0, 7},
        // A newline keeps the previous glyph, so B is still kerned against A (8 + 1 - 2).
        {"two lines", "A\nB", false, 12, 7},
        {"space before newline", "A \nB", false, 12, 7},
        {"wider first line", "W\nB", false, 12, 21},
        {"kerned pair", "AB", false, 0, 14},
        {"japanese line height", "A\nB", true, 14, 7},
        {"small japanese", "\x81\x02", false, 0, 12},
        {"large japanese", "\xC1\x02", false, 0, 16},
        {"control bytes", std::string("A\x02\x7f"), false, 0, 7},
        {"cut pair", "A\x90", false, 0, 7},
    };
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    for (const Case& c : cases) {
        j_text_trigger = c.japanese;
        // Started at -1 so that a result of 0 has to be written by the call and cannot be left
        // over.
        s32 h = -1, w = -1;
        textMeasure(&h, &w, c.text.c_str(), f.chars(), f.get(), 0);
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
    }
    s32 h = -1, w = -1;
    textMeasure(&h, &w, nullptr, f.chars(), f.get(), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0);
}

TEST_F(Text, ClippingAtEveryEdge) {
    // 'A': baseline 2, 10 rows, 6 wide; pen starts at x0 with the clip box's corner there.
    struct Case {
        const char* name;
        // The glyph's box is the pen plus 1 across and the pen plus the baseline plus yOffset
        // down: from 20, 30 it covers 21 to 27 and 32 to 42. An offset of -5 puts its top at 27,
        // three rows above the clip box, so drawing starts at 30 with t at row 3. A clip height of
        // 8 ends it at 38.
        s32 x0, y0, clipW, clipH, yOffset;
        // Loading and drawing are separate decisions: a glyph that crosses the right clip edge, 27
        // against 25, has its texture loaded and then gets no rectangle. The other rejected glyphs
        // are dropped before the load.
        bool loaded;
        Rect r; // ulx = -1: nothing drawn
    } cases[] = {
        {"inside", 20, 30, 100, 50, 0, true, {21, 32, 27, 42, 0}},
        {"top cut", 20, 30, 100, 50, static_cast<s32>(-5), true, {21, 30, 27, 37, 3 << 5}},
        {"bottom cut", 20, 30, 100, 8, 0, true, {21, 32, 27, 38, 0}},
        {"right edge: loaded, not drawn", 20, 30, 5, 50, 0, true, {-1, 0, 0, 0, 0}},
        {"wholly above", 20, 30, 100, 50, -20, false, {-1, 0, 0, 0, 0}},
        {"wholly below", 20, 30, 100, 5, 10, false, {-1, 0, 0, 0, 0}},
        {"left screen edge", -1, 30, 100, 50, 0, false, {-1, 0, 0, 0, 0}},
        {"right screen edge", 320, 30, 100, 50, 0, false, {-1, 0, 0, 0, 0}},
        {"below the screen", 20, 239, 100, 50, 0, false, {-1, 0, 0, 0, 0}},
    };
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    for (const Case& c : cases) {
        s32 x = c.x0, y = c.y0;
        // The offset parameter is unsigned, so a negative offset arrives wrapped modulo 2^32 and
        // must still act as a move upwards.
        const auto v = render(f, "A", &x, &y, c.clipW, c.clipH, static_cast<u32>(c.yOffset));
        EXPECT_EQ(x, c.x0 + 7) << c.name << ": the pen always advances";
        EXPECT_EQ(countOp(v, 0xFD) == 1, c.loaded) << c.name;
        const auto r = rects(v);
        if (c.r.ulx < 0) {
            EXPECT_TRUE(r.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.size(), 1u) << c.name;
        const Rect d = decode(v, 0);
        EXPECT_EQ(d.ulx, c.r.ulx) << c.name;
        EXPECT_EQ(d.uly, c.r.uly) << c.name;
        EXPECT_EQ(d.lrx, c.r.lrx) << c.name;
        EXPECT_EQ(d.lry, c.r.lry) << c.name;
        EXPECT_EQ(d.t, c.r.t) << c.name;
    }
}

TEST_F(Text, RotatedGlyphIsAFlippedRectangleReadingDown) {
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    setTextOrientation(1);
    s32 x = 20, y = 30;
    const auto v = render(f, "A", &x, &y, 100, 50);
    const auto r = rects(v);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].op, 0xE5u);
    // Screen x from 30 - 2 - 10 to 30 - 2, screen y from the pen's 21 to 27.
    EXPECT_EQ(r[0].w1, (18u * 4) << 12 | 21u * 4);
    EXPECT_EQ(r[0].w0 & 0xFFFFFF, (28u * 4) << 12 | 27u * 4);
    const Rect d = decode(v, 0);
    // The texture is read from its last row, 9 of 0 to 9, because t steps backwards in a rotated
    // glyph.
    EXPECT_EQ(d.t, 9 << 5);
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i].op == 0xE5) {
            // The steps are in the third command of the rectangle, as 5.10 numbers: 0x0400 is +1
            // and 0xFC00 is -1.
            EXPECT_EQ(v[i + 2].w1, 0x0400FC00u) << "s steps +1, t steps -1";
        }
    }
    // Rotated text is not tested against the screen: a pen at x 0 still draws.
    s32 x2 = -1, y2 = 30;
    EXPECT_EQ(rects(render(f, "A", &x2, &y2, 100, 50)).size(), 1u);
}

TEST_F(Text, GlyphTextureLoadWords) {
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    struct Case {
        char ch;
        // One byte a pixel, loaded as 16-bit texels, so the last texel is half the padded bytes
        // less one: 10 * 8 / 2 - 1 = 39 for A. Rows are padded to 8 bytes, and line counts those
        // 8-byte words. dxt is 2048 over the words a row, rounded up, 683 for W. The tile size
        // uses the padded width, 23 and not 19.
        u32 lrsTexels, dxt, line, tileLrs, tileLrt;
    } cases[] = {
        {'A', 10 * 8 / 2 - 1, 2048, 1, 7, 9},  // 6 wide: one 8-pixel word a row
        {'W', 10 * 24 / 2 - 1, 683, 3, 23, 9}, // 20 wide: three words, dxt = ceil(2048 / 3)
    };
    for (const Case& c : cases) {
        s32 x = 10, y = 30;
        const auto v = render(f, std::string(1, c.ch), &x, &y);
        const fontchar& g = f.chars()[c.ch - 33];
        const std::vector<std::pair<u64, u64>> expected = {
            {0xBA000E02, 0},
            {0xFD900000, reinterpret_cast<uintptr_t>(g.pixeldata)},
            {0xF5900000, 0x07000000},
            {0xE6000000, 0},
            {0xF3000000, 0x07000000u | c.lrsTexels << 12 | c.dxt},
            {0xE7000000, 0},
            {0xF5880000u | c.line << 9, 0},
            {0xF2000000, c.tileLrs * 4 << 12 | c.tileLrt * 4},
        };
        // The colour command comes first, so the load starts at index 1. The rectangle follows it,
        // hence at least this many commands and not exactly.
        ASSERT_GE(v.size(), 1 + expected.size()) << c.ch;
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(v[1 + i].w0, expected[i].first) << c.ch << " command " << i;
            EXPECT_EQ(v[1 + i].w1, expected[i].second) << c.ch << " command " << i;
        }
    }
}

TEST_F(Text, JapanesePairsShareAnImageAndPickAPalette) {
    // The glyph cache is replaced by local buffers with each item marked empty. The globals point
    // into these vectors, so the old pointers must be put back before the vectors are destroyed at
    // the end of the test.
    std::vector<u32> pixels(LANG_JPN_CACHE_ITEMS * LANG_JPN_SLOT_BYTES / 4, 0);
    std::vector<u16> items(LANG_JPN_CACHE_ITEMS, LANG_JPN_ITEM_EMPTY);
    u32* savedPixels = g_JpnCharCachePixels;
    u16* savedItems = g_JpnCacheCacheItems;
    g_JpnCharCachePixels = pixels.data();
    g_JpnCacheCacheItems = items.data();
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    // Codes 2k and 2k + 1 (0x102, 0x103), then one past the last code, then a large glyph.
    s32 x = 10, y = 30;
    // A code is the low bits of the first byte times 128 plus the second: 0x82 0x02 is 2 * 128 + 2
    // = 0x102. The small glyphs advance 12 each and the large one 16.
    const auto v = render(f, "\x82\x02\x82\x03\x8F\x7F\xC0\x04", &x, &y);
    EXPECT_EQ(x, 10 + 12 + 12 + 12 + 16);
    std::vector<Cmd> timg, tile0, sizes;
    for (const Cmd& c : v) {
        // The palettes are loaded through the same opcode, so the format bits pick out the
        // colour-indexed glyph images. Below, tile 0 is the tile drawn from, as opposed to the one
        // used for loading.
        if (c.op == 0xFD && (c.w0 >> 21 & 7) == 2) {
            timg.push_back(c);
        }
        if (c.op == 0xF5 && (c.w1 >> 24 & 7) == 0) {
            tile0.push_back(c);
        }
        if (c.op == 0xF2) {
            sizes.push_back(c);
        }
    }
    ASSERT_EQ(timg.size(), 4u);
    ASSERT_EQ(tile0.size(), 4u);
    // Two glyphs are packed into one 4-bit image, two bits each, and the palette decides which is
    // seen: the even code uses palette 0 and the odd code palette 1.
    EXPECT_EQ(timg[0].w1, timg[1].w1) << "one image for the pair";
    EXPECT_EQ(tile0[0].w1 >> 20 & 0xF, 0u);
    EXPECT_EQ(tile0[1].w1 >> 20 & 0xF, 1u);
    EXPECT_EQ(tile0[2].w1 >> 20 & 0xF, 0u) << "code past the last: index 130";
    EXPECT_EQ(tile0[0].w1 & 0x000C0300, 0x00080200u) << "clamped in s and t";
    EXPECT_EQ(sizes[0].w1, (15u * 4) << 12 | 11u * 4);
    EXPECT_EQ(sizes[3].w1, (15u * 4) << 12 | 15u * 4) << "a large glyph is 16 rows";
    EXPECT_EQ(countOp(v, 0xF0), 2u) << "the two palettes are loaded once per call";
    EXPECT_EQ(countOp(v, 0xE4), 4u);
    // Palette contents: entry i at level i mod 4, respectively i div 4.
    EXPECT_EQ(g_JpnTextPalette0[6], 0xAAAA);
    // Entry 6 is 4 * 1 + 2, so palette 0 shows level 2, 0xAAAA, and palette 1 level 1, 0x5555.
    EXPECT_EQ(g_JpnTextPalette1[6], 0x5555);
    g_JpnCharCachePixels = savedPixels;
    g_JpnCacheCacheItems = savedItems;
}

// Each A is 7 wide, so a word of four is 28. Three words with two spaces of 5 make 94: over 80 the
// third word moves to a new line behind the indent, and under 100 nothing changes. The space
// before the break is kept. A word wider than the line gets a break before it even at a line's
// start.
TEST_F(Text, WrapBreaksBeforeTheWordThatPassesTheWidth) {
    // Words are handled in pieces of at most 31 bytes. At width 1000 the pieces of 40 letters join
    // up again; at 100 each piece gets its own break, giving 31 and 9.
    const std::string longWord(40, 'A');
    std::string pairs;
    for (int i = 0; i < 16; i++) {
        // 16 pairs are 32 bytes, so a piece of 31 bytes would end between the two bytes of the
        // last pair.
        pairs += "\x81\x01";
    }
    struct Case {
        const char* name;
        std::string src;
        s32 width, indent;
        std::string out;
    } cases[] = {
        {"third word", "AAAA AAAA AAAA", 80, 2, "AAAA AAAA \n  AAAA"},
        {"fits", "AAAA AAAA AAAA", 100, 2, "AAAA AAAA AAAA"},
        {"too wide at a line's start", "AAAA\nAAAA", 20, 0, "\nAAAA\n\nAAAA"},
        {"control byte kept",
         std::string("AA\x01"
                     "AA"),
         100, 0,
         std::string("AA\x01"
                     "AA")},
        {"long word kept whole", longWord, 1000, 0, longWord},
        {"long word in pieces", longWord, 100, 0, "\n" + std::string(31, 'A') + "\n" + std::string(9, 'A')},
        {"pairs not split", pairs, 1000, 0, pairs},
        {"pair cut by the end", "AA \x81", 1000, 0, "AA "},
    };
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    for (const Case& c : cases) {
        setTextWordWrap(c.indent);
        std::vector<char> dst(c.src.size() * 4 + 16, '#');
        textWrap(c.width, c.src.c_str(), dst.data(), f.chars(), f.get());
        EXPECT_EQ(std::string(dst.data()), c.out) << c.name;
    }
    setTextWordWrap(0);
    // A single byte is enough: a null source writes the terminator and nothing else.
    char one = '#';
    textWrap(10, nullptr, &one, f.chars(), f.get());
    EXPECT_EQ(one, 0);
}

// The bound is for callers with a fixed buffer, because textWrap itself is not told the size of
// its destination.
TEST_F(Text, ASourceWithinTheBoundAlwaysWrapsInsideItsBuffer) {
    // The worst sources for the room a wrap takes: a width below every line, so that a break (a
    // newline and the indent) comes before every word, and words of one byte or none (runs of
    // spaces); then mixed texts of long words, pairs, newlines and control bytes. Each is as
    // long as the bound allows and is wrapped into exactly that many bytes, with guard bytes
    // after them.
    std::mt19937 random(107);
    const auto mixed = [&random](size_t n) {
        static const std::string kPieces[] = {"A",  "W",    " ",        "  ",
                                              "\n", "\x01", "\x81\x01", std::string(40, 'W')};
        std::string out;
        while (out.size() < n) {
            out += kPieces[random() % std::size(kPieces)];
        }
        out.resize(n);
        // Cutting to length can leave the first byte of a pair at the end. That byte would be
        // dropped by the wrap and make the text shorter than the bound allows, so a letter takes
        // its place.
        if (!out.empty() && static_cast<u8>(out.back()) >= 128) {
            out.back() = 'A';
        }
        return out;
    };
    struct Case {
        const char* name;
        s32 dstBytes, indent, width;
        std::string (*make)(size_t);
        // A source byte can grow to indent + 2 bytes: newline, indent and itself. One more break
        // and the terminator take another indent + 2. For 64 bytes and indent 7 that is 55 / 9 =
        // 6, and 6 * 9 + 9 = 63 bytes fit.
        s32 max; // worked by hand: (dstBytes - indent - 2) / (indent + 2)
    };
    const auto spaces = [](size_t n) { return std::string(n, ' '); };
    // The empty case is split off because n - 1 would wrap around for an unsigned 0.
    const auto oneLetter = [](size_t n) { return n == 0 ? std::string() : "A" + std::string(n - 1, ' '); };
    const Case cases[] = {
        {"spaces, every word broken", 2048, 0, -1, spaces, 1023},
        {"spaces with an indent", 2048, 2, -1, spaces, 511},
        {"spaces with a wide indent", 64, 7, -1, spaces, 6},
        {"a letter and spaces", 2048, 0, 0, oneLetter, 1023},
        {"a letter and spaces with an indent", 3000, 2, 0, oneLetter, 749},
    };
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    // Returns whether the guard bytes are untouched. No source holds a '#', so a byte written past
    // dstBytes shows up as a changed guard.
    const auto wrapsInside = [&f](const std::string& src, s32 dstBytes, s32 width) {
        constexpr size_t kGuard = 64;
        std::vector<char> dst(static_cast<size_t>(dstBytes) + kGuard, '#');
        textWrap(width, src.c_str(), dst.data(), f.chars(), f.get());
        for (size_t i = static_cast<size_t>(dstBytes); i < dst.size(); i++) {
            if (dst[i] != '#') {
                return false;
            }
        }
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTextWordWrap(c.indent);
        // The bound depends on the indent now in force, so the wrap setting must come first and
        // stay the same until the text has been wrapped.
        const s32 n = textWrapSourceMax(c.dstBytes);
        EXPECT_EQ(n, c.max);
        EXPECT_TRUE(wrapsInside(c.make(static_cast<size_t>(n)), c.dstBytes, c.width));
        for (s32 width : {-1, 0, 30, 100}) {
            for (s32 round = 0; round < 20; round++) {
                EXPECT_TRUE(wrapsInside(mixed(static_cast<size_t>(n)), c.dstBytes, width)) << width;
            }
        }
    }
    // The bound is the largest: one byte more of spaces takes a byte more than the buffer.
    setTextWordWrap(0);
    std::vector<char> big(4096);
    textWrap(-1, std::string(1024, ' ').c_str(), big.data(), f.chars(), f.get());
    EXPECT_EQ(std::strlen(big.data()) + 1, 2048u + 2u);
    EXPECT_EQ(textWrapSourceMax(1), 0) << "not even an empty source fits";
    setTextWordWrap(0);
}

// Each bad record is given to A and followed by a sound H, so one load and one rectangle mean that
// only the bad glyph was left out.
TEST_F(Text, GlyphsReadingOutsideTheirFontAreRefused) {
    struct Case {
        const char* name;
        tst::GlyphSpec glyph;
        // An offset of 0 or more overwrites the record's pixel offset; -2 instead rewrites its
        // height after the font is built.
        s64 offset; // -1: the builder's
        bool drawn;
    } cases[] = {
        {"good", {2, 10, 6, 1, 0, 0xFF}, -1, true},
        {"pixels past the end", {2, 10, 6, 1, 0, 0xFF}, 0x7FFFFF00, false},
        {"taller than its pixels", {2, 900, 6, 1, 0, 0xFF}, -2, false},
        {"negative width", {2, 10, -6, 1, 0, 0xFF}, -1, false},
        {"kerning class 13", {2, 10, 6, 13, 0, 0xFF}, -1, false},
        {"no pixels", {2, 10, 6, 1, 0, 0xFF}, 0, false},
    };
    for (const Case& c : cases) {
        tst::FontSpec font = baseSpec();
        tst::GlyphSpec g = c.glyph;
        if (c.offset == -2) {
            g.height = 10; // the pixels are laid out for 10 rows, the record claims 900
        }
        font.glyphs[kA] = g;
        std::vector<u8> rom = tst::buildRomFont(font);
        // Glyph records follow the kerning table of 13 * 13 four-byte entries, 676 bytes, and are
        // 24 bytes each. Height is at byte 8 and the pixel offset at byte 20, both big-endian:
        // 0x0384 is 900.
        const size_t rec = 676 + 24 * kA;
        if (c.offset == -2) {
            rom[rec + 8] = 0;
            rom[rec + 9] = 0;
            rom[rec + 10] = 0x03;
            rom[rec + 11] = 0x84;
        } else if (c.offset >= 0) {
            const u32 o = static_cast<u32>(c.offset);
            rom[rec + 20] = static_cast<u8>(o >> 24);
            rom[rec + 21] = static_cast<u8>(o >> 16);
            rom[rec + 22] = static_cast<u8>(o >> 8);
            rom[rec + 23] = static_cast<u8>(o);
        }
        tst::LoadedFont f(rom);
        s32 x = 10, y = 30;
        const auto v = render(f, "AH", &x, &y);
        EXPECT_EQ(countOp(v, 0xFD), c.drawn ? 2u : 1u) << c.name;
        EXPECT_EQ(rects(v).size(), c.drawn ? 2u : 1u) << c.name << ": the next glyph still draws";
        s32 h = 0, w = 0;
        textMeasure(&h, &w, "A", f.chars(), f.get(), 0);
        // Measuring has to be bounded as well, whatever width the record claimed.
        EXPECT_LE(w, 1 + 1023) << c.name;
    }
    (void)kH;
}

TEST_F(Text, TwoDimensionalHelpers) {
    u64 cw0, cw1;
    // The expected combiner words come from the builder: cw is the mode for text, pw the one the
    // box is drawn with.
    tst::combineWords({15, 15, 31, 3, 1, 7, 3, 7}, {15, 15, 31, 3, 1, 7, 3, 7}, &cw0, &cw1);
    u64 pw0, pw1;
    tst::combineWords({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}, &pw0, &pw1);

    Gfx_le* end = microcode_constructor(buf_.data());
    auto v = cmds(buf_.data(), end);
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[0].w0, 0xE7000000u);
    EXPECT_EQ(v[3].w0, 0xB900031Du);
    EXPECT_EQ(v[3].w1, 0x005041C8u) << "translucent surface in both cycles";
    EXPECT_EQ(v[4].w0, cw0);
    EXPECT_EQ(v[4].w1, cw1);
    EXPECT_EQ(v[10].w1, 0x2000u) << "bilinear filter";

    end = combiner_bayer_lod_perspective(buf_.data());
    v = cmds(buf_.data(), end);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].w1, 0x40u);
    EXPECT_EQ(v[2].w1, 0x80000u);
    EXPECT_EQ(v[3].w1, 0x10000u);

    // The right edge is 1024 past the left one on purpose: the rectangle has only 10 bits for a
    // coordinate, so both edges come out as 10.
    s32 ulx = 10, uly = 20, lrx = 1034, lry = 40;
    end = draw_blackbox_to_screen(buf_.data(), &ulx, &uly, &lrx, &lry);
    v = cmds(buf_.data(), end);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[1].w0, pw0);
    EXPECT_EQ(v[1].w1, pw1);
    EXPECT_EQ(v[2].w1, 0u) << "transparent black";
    EXPECT_EQ(v[3].w0, 0xF6000000u | (10u * 4) << 12 | 40u * 4) << "the low 10 bits of 1034 are 10";
    EXPECT_EQ(v[3].w1, (10u * 4) << 12 | 20u * 4);
    // The last command puts the text mode back, so text can be drawn straight after the box.
    EXPECT_EQ(v[5].w0, cw0);

    end = microcode_constructor_related_to_menus(buf_.data(), 1, 2, 3, 4, 0x00000032);
    v = cmds(buf_.data(), end);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[2].w1, 0x32u);
    EXPECT_EQ(v[3].w0, 0xF6000000u | (3u * 4) << 12 | 4u * 4);
}

// Each glyph takes nine rectangles, so two make 18, and two colour commands, one for the copies
// and one for itself. The first copy is one pixel up and left at 20, 31; the ninth rectangle is
// the glyph at its usual 21, 32. The copies do not move the pen again: y goes down by a single
// line of 12.
TEST_F(Text, OutlinedTextDrawsEightCopiesThenTheGlyph) {
    tst::LoadedFont f(tst::buildRomFont(baseSpec()));
    s32 x = 20, y = 30;
    Gfx_le* end =
        textRenderOutlined(buf_.data(), &x, &y, "A\nA", f.chars(), f.get(), 0xFF, 0xA096288C, 100, 50, 0, 0);
    const auto v = cmds(buf_.data(), end);
    EXPECT_EQ(v[0].op, 0xBAu) << "no colour command starts the text";
    EXPECT_EQ(rects(v).size(), 18u);
    EXPECT_EQ(countOp(v, 0xFA), 4u);
    const Rect first = decode(v, 0), last = decode(v, 8);
    EXPECT_EQ(first.ulx, 20);
    EXPECT_EQ(first.uly, 31);
    EXPECT_EQ(last.ulx, 21);
    EXPECT_EQ(last.uly, 32);
    EXPECT_EQ(y, 42);
    s32 x2 = 0, y2 = 0;
    // Unlike textRender, an empty text writes no command here, since the colours are set glyph by
    // glyph.
    EXPECT_EQ(textRenderOutlined(buf_.data(), &x2, &y2, "", f.chars(), f.get(), 0, 0, 9, 9, 0, 0),
              buf_.data());
}

} // namespace
