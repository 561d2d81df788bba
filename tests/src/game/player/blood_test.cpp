// The blood masks: frame decoding with its cuts, the transpose, filters and packing, the steps
// over a table of three frames of this test's own, and the overlays' display lists.
#include "game/player/blood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../../../support/blood_rle.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "gfx_builder.h"
#include "players.h"

namespace {

// Frame 0: 96 items c = 0 with base 0 (all dark). Frame 1: the row 255, 10, 20, 255 and 95 dark
// rows (11 items of 8 and one of 7). Frame 2: the upper 48 rows lit, by the kit's encoder.
constexpr size_t kFrame0 = 97, kFrame1 = 1 + 4 + 12;

// A frame table built the way the decoder reads it: frames back to back, each a base byte followed
// by its items. The array starts as zeros, so bytes that are meant to be 0 need no write.
struct Table {
    std::array<u8, kBloodImageBytes> bytes{};
    u32 length = 0;
    // The size in bytes of the third frame, not its offset; its offset is kFrame0 + kFrame1 = 114.
    size_t frame2 = 0;
};

// Lays the three frames down in order, with n as the offset of the next free byte. The step tests
// compare offsets into this table, so a frame that changes size must change kFrame0 or kFrame1
// too.
constexpr Table makeTable() {
    Table t;
    size_t n = kFrame0; // base 0 and 96 zero items: all zero already
    t.bytes[n++] = 0;
    // A 255 opens a row given as runs and another 255 closes it: 10 bytes lit, 20 dark, and the
    // remaining 50 of the 80 lit again.
    for (u8 b : {255, 10, 20, 255}) {
        t.bytes[n++] = b;
    }
    // 0xE0 has 7 in its top three bits and 0 below, so it stands for 7 + 1 = 8 rows of no lit
    // bytes. The 0xC0 after the loop gives 6 + 1 = 7, which brings the frame to 1 + 88 + 7 = 96
    // rows.
    for (int k = 0; k < 11; k++) {
        t.bytes[n++] = 0xE0;
    }
    t.bytes[n++] = 0xC0;
    std::array<u8, kBloodMaskWidth * kBloodMaskHeight> mask{};
    // Half of the bytes in row order are rows 0 to 47 at full width, which the transpose later
    // turns into the left half of the texture.
    for (int i = 0; i < kBloodMaskWidth * kBloodMaskHeight / 2; i++) {
        mask[i] = 0xFF;
    }
    t.frame2 = tst::encodeBloodFrame(mask.data(), kBloodMaskWidth, kBloodMaskHeight, 0, t.bytes.data() + n);
    t.length = static_cast<u32>(n + t.frame2);
    return t;
}
constexpr Table kTable = makeTable();
// The table is built at compile time, so an encoder that starts giving another size stops the
// build here before any step test can fail on a wrong offset.
static_assert(kTable.frame2 == 103, "1 + 48 rows of 2 bytes + 6 items of 8 dark rows");

} // namespace

namespace {

// ---- frame decoding ----

struct DecodeCase {
    // Says what the case shows; PrintTo puts it in the test's output.
    const char* fault;
    std::vector<u8> data;
    u8 width, height;
    size_t consumed;                            // bytes the frame takes
    std::vector<std::pair<int, u8>> expectRows; // rows' lit prefix (row, length); others dark
    // Whole rows byte by byte, for those that are not a single lit prefix. They are applied after
    // expectRows and replace what it gave for the same row.
    std::vector<std::pair<int, std::vector<u8>>> exactRows = {};
};

// GoogleTest finds this overload by the argument's type and prints the sentence in place of a dump
// of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.fault;
}

class BloodDecode : public ::testing::TestWithParam<DecodeCase> {};

// Decodes one frame into a dirty buffer and checks four things: the bytes consumed, the base
// reported, every row of the mask, and the guard behind it. Rows that a case does not list are
// expected dark, so leftovers of 0xAA show up as failures.
TEST_P(BloodDecode, GivesTheRowsAndStopsAfterTheFrame) {
    const DecodeCase& c = GetParam();
    const size_t size = static_cast<size_t>(c.width) * c.height;
    std::vector<u8> dst(size + 16, 0xAA); // stale bytes, and a guard after the mask
    // An arbitrary value, so that a decoder which never sets the base is noticed. With no data the
    // base must come back as 0.
    u8 base = 0x77;
    const u8* next = decrypt_bleeding_animation_data(c.data.data(), c.data.data() + c.data.size(), c.width,
                                                     c.height, dst.data(), &base);
    EXPECT_EQ(static_cast<size_t>(next - c.data.data()), c.consumed);
    EXPECT_EQ(base, c.data.empty() ? 0 : c.data[0]);
    for (int row = 0; row < c.height; row++) {
        std::vector<u8> want(c.width, 0);
        for (const auto& [r, len] : c.expectRows) {
            if (r == row) {
                std::fill(want.begin(), want.begin() + len, 0xFF);
            }
        }
        for (const auto& [r, bytes] : c.exactRows) {
            if (r == row) {
                want = bytes;
            }
        }
        EXPECT_EQ(std::vector<u8>(dst.begin() + row * c.width, dst.begin() + (row + 1) * c.width), want)
            << "row " << row;
    }
    EXPECT_EQ(std::vector<u8>(dst.begin() + size, dst.end()), std::vector<u8>(16, 0xAA)) << "past the mask";
}

// The base byte and n items, all 0. An item of 0 is one row of no lit bytes, so 96 of them fill a
// mask of 96 rows and take 97 bytes.
std::vector<u8> zeroItems(int n) {
    std::vector<u8> v(1 + n, 0);
    return v;
}

// Spells out a row from (value, count) pairs, so that an expected row reads like the runs that
// encode it.
std::vector<u8> runs(std::initializer_list<std::pair<u8, int>> spans) {
    std::vector<u8> v;
    for (const auto& [value, n] : spans) {
        v.insert(v.end(), n, value);
    }
    return v;
}

// Worked items: with base 5, 0x43 is 2 << 5 | 3, giving 3 rows of 3 + 5 = 8 lit bytes. With base
// 10, 0x2F asks for 15 + 10 = 25 and is cut at 16. In the cut run row, 12 lit and 10 dark already
// pass 16, yet the 9 and the closing 255 are still consumed, or the 0x00 after them would be read
// out of step. 0xE2 asks for 8 rows where only 4 exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, BloodDecode,
    ::testing::Values(
        DecodeCase{"96 zero items with base 0 give an all-dark mask", zeroItems(96), 80, 96, 97, {}},
        DecodeCase{"alternating runs 10, 20: the rest of the row takes the next value",
                   {0, 255, 10, 20, 255, 0xE0, 0xE0},
                   80,
                   17,
                   7,
                   {},
                   {{0, runs({{0xFF, 10}, {0x00, 20}, {0xFF, 50}})}}},
        DecodeCase{"one item gives (c >> 5) + 1 rows of (c & 31) + base lit bytes",
                   {5, 0x43, 0x40},
                   16,
                   6,
                   3,
                   {{0, 8}, {1, 8}, {2, 8}, {3, 5}, {4, 5}, {5, 5}}},
        DecodeCase{"a row longer than the width is cut at it", {10, 0x2F}, 16, 2, 2, {{0, 16}, {1, 16}}},
        DecodeCase{
            "runs longer than the width are cut at it", {0, 255, 12, 10, 9, 255, 0x00}, 16, 2, 7, {{0, 12}}},
        DecodeCase{
            "rows past the height are not written", {0, 0xE2}, 8, 4, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        DecodeCase{"data ending mid-frame leaves the rest dark", {0, 0x21}, 8, 6, 2, {{0, 1}, {1, 1}}},
        DecodeCase{"data ending inside a run row keeps its runs, the rest dark",
                   {0, 0x20, 255, 5},
                   8,
                   4,
                   4,
                   {{2, 5}}},
        DecodeCase{"no data at all: a dark mask", {}, 8, 2, 0, {}}));

// ---- the image steps ----

TEST(BloodImage, TransposeTurnsRowsIntoColumns) {
    const u8 src[6] = {1, 2, 3, 4, 5, 6}; // 3 wide, 2 high
    u8 dst[6] = {};
    // The 3 by 2 image becomes 2 wide and 3 high. In the same way a mask of 80 by 96 becomes a
    // texture 96 texels wide and 80 high.
    bloodImgTranspose(src, 3, 2, dst);
    EXPECT_EQ(std::vector<u8>(dst, dst + 6), (std::vector<u8>{1, 4, 2, 5, 3, 6}));
}

// One lit pixel at (row 1, column 5) of a 96-wide image of 3 rows: only row 1 is filtered.
std::vector<u8> onePixel() {
    std::vector<u8> img(96 * 3, 0);
    img[96 + 5] = 255;
    return img;
}

TEST(BloodImage, TheFirstFilterReadsNeighboursNotYetChanged) {
    std::vector<u8> img = onePixel();
    // Source and destination are the same buffer, so the order in which pixels are visited shows
    // in the result. Column 6 stays 0: this filter spreads light only to the left along the row.
    sub_GAME_7F01D02C(img.data(), 3, img.data());
    std::vector<u8> want(96 * 3, 0);
    want[96 + 4] = 64; // (0 + 255 + 0 + 0 + 2) / 4, its right neighbour read before it changed
    want[96 + 5] = 64;
    EXPECT_EQ(img, want);
}

TEST(BloodImage, TheSecondFilterReadsNeighboursAlreadyChanged) {
    std::vector<u8> img = onePixel();
    // Also in place, but here the light trails to the right, because a pixel sees its left
    // neighbour's new value. The trail stops at column 8, since the next value would be (1 + 2) /
    // 4 = 0.
    sub_GAME_7F01CEEC(img.data(), 3, img.data());
    std::vector<u8> want(96 * 3, 0);
    // 64 = (255 + 2) / 4, then each left neighbour's new value: (64 + 2) / 4, (16 + 2) / 4, ...
    want[96 + 5] = 64;
    want[96 + 6] = 16;
    want[96 + 7] = 4;
    want[96 + 8] = 1;
    EXPECT_EQ(img, want);
}

TEST(BloodImage, PackingKeepsTheHighNibblesOfEachPair) {
    u8 buf[6] = {0xF0, 0x0F, 0x12, 0x34, 0xAB, 0xCD};
    // The first byte of a pair gives the high nibble and the second one the low nibble: 0x12 and
    // 0x34 make 0x13. The output is half as long as the input and is written over its start, so
    // only the first three bytes are compared.
    sub_GAME_7F01CC94(buf, 6, buf);
    EXPECT_EQ(std::vector<u8>(buf, buf + 3), (std::vector<u8>{0xF0, 0x13, 0xAC}));
}

TEST(BloodImage, TheBoxFilterAveragesTheClippedSquare) {
    // With radius 1 the square holds 4 pixels at a corner, 6 at an edge and 9 in the centre. Half
    // the count is added before dividing, to round to nearest, which is why the centre ends lower
    // than its neighbours: 13 / 9 = 1 against 11 / 4 = 2.
    const u8 src[9] = {0, 0, 0, 0, 9, 0, 0, 0, 0};
    u8 dst[9] = {};
    EXPECT_EQ(sub_GAME_7F01CCEC(src, 3, 3, dst, 1), 0);
    // Corners (9 + 2) / 4, edges (9 + 3) / 6, the centre (9 + 4) / 9.
    EXPECT_EQ(std::vector<u8>(dst, dst + 9), (std::vector<u8>{2, 2, 2, 2, 1, 2, 2, 2, 2}));
}

// ---- the steps over this test's table ----

class BloodSteps : public ::testing::Test {
  protected:
    tst::GfxArena arena_;
    // Filled while the fixture is constructed, before SetUp points the globals into the arena.
    u8* saved_[4] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2], g_GfxMemPos};
    std::vector<Gfx_le> list_ = std::vector<Gfx_le>(64);

    // Gives the steps a frame memory of two halves with the write position at the start of the
    // first, one player, the table above and a view that fills the 320 by 240 screen. Tests that
    // need another view set it themselves.
    void SetUp() override {
        u8* vtx = static_cast<u8*>(arena_.host(arena_.alloc(2 * DYN_VTX_HALF_BYTES)));
        g_VtxBuffers[0] = g_GfxMemPos = vtx;
        g_VtxBuffers[1] = vtx + DYN_VTX_HALF_BYTES;
        g_VtxBuffers[2] = vtx + 2 * DYN_VTX_HALF_BYTES;
        tst::usePlayers(1);
        bloodUseFramesForTest(kTable.bytes.data(), kTable.length); // in place of the region's none
        viSetXY(320, 240);
        viSetViewSize(320, 240);
        viSetViewPosition(0, 0);
    }
    // Runs before arena_ is destroyed, so the globals stop pointing into its memory while that
    // memory still exists.
    void TearDown() override {
        bloodUseFramesForTest(nullptr, 0);
        g_VtxBuffers[0] = saved_[0];
        g_VtxBuffers[1] = saved_[1];
        g_VtxBuffers[2] = saved_[2];
        g_GfxMemPos = saved_[3];
    }
    static const u8* data() { return kTable.bytes.data(); }
    // The index names the buffer of the latest step, so the pointer must be fetched again after
    // each step.
    static const u8* texture() { return g_CurrentPlayer->bloodImgBufPtrArray[g_CurrentPlayer->bloodImgIdx]; }
    static std::vector<u8> textureBytes() {
        return std::vector<u8>(texture(), texture() + kBloodImageBlock / 2);
    }
    // Reads the commands from the start of list_ up to the pointer an overlay returned, so the
    // comparison covers the number of commands as well as their words.
    std::vector<std::pair<u64, u64>> words(const Gfx_le* end) const {
        std::vector<std::pair<u64, u64>> out;
        for (const Gfx_le* g = list_.data(); g < end; g++) {
            out.push_back({g->w0, g->w1});
        }
        return out;
    }
};

// Mode 0 starts over, 1 moves on and 2 decodes the same frame again. The result turns to 1 with
// the step that decodes the last frame, not with the one after it.
TEST_F(BloodSteps, StepThroughTheFramesAndRepeatTheLastPastTheEnd) {
    struct Step {
        s32 mode;
        size_t frame; // offset of the frame decoded
        s32 done;
    };
    const Step steps[] = {
        {0, 0, 0},                 // starts at the first frame
        {2, 0, 0},                 // the same frame again
        {1, kFrame0, 0},           // the next
        {1, kFrame0 + kFrame1, 1}, // the last: the end is reached
        {1, kFrame0 + kFrame1, 1}, // past the end: the last again, still done
        {0, 0, 0},                 // and over again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("mode " + std::to_string(s.mode) + " frame at " + std::to_string(s.frame));
        EXPECT_EQ(die_blood_image_routine(s.mode), s.done);
        // bloodImgCur points at the start of the frame just decoded, not at the one that follows,
        // which is what lets mode 2 repeat it.
        EXPECT_EQ(g_CurrentPlayer->bloodImgCur, data() + s.frame);
    }
}

// The transpose turns mask row r into texel column r, so lit rows 0 to 47 become texels 0 to 47,
// bytes 0 to 23 of each row. The samples at bytes 22 and 30 keep clear of the blurred edge at byte
// 24.
TEST_F(BloodSteps, TheLitUpperRowsBecomeTheTexturesLeftHalf) {
    die_blood_image_routine(0);
    EXPECT_EQ(textureBytes(), std::vector<u8>(kBloodImageBlock / 2, 0)) << "the all-dark frame";
    die_blood_image_routine(1);
    die_blood_image_routine(1);
    const std::vector<u8> t = textureBytes();
    // 48 texels (24 bytes) of each 96-texel row lit; a smoothed band at the middle.
    for (int y : {1, 40, 78}) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_EQ(t[y * 48 + 1], 0xFF);
        EXPECT_EQ(t[y * 48 + 22], 0xFF);
        EXPECT_EQ(t[y * 48 + 30], 0x00);
        EXPECT_EQ(t[y * 48 + 46], 0x00);
    }
}

TEST_F(BloodSteps, TheBuffersAlternateSoTheLastDrawnTextureStays) {
    die_blood_image_routine(0);
    die_blood_image_routine(1);
    die_blood_image_routine(1); // the lit frame, drawn this frame
    const s32 drawn = g_CurrentPlayer->bloodImgIdx;
    const u8* lit = texture();
    // A step must write to the other buffer, because the display list of the previous frame may
    // still refer to this one. The checks cover the old pointer and also the bytes behind it,
    // which could change while the pointer stayed the same.
    die_blood_image_routine(0); // the dark frame, decoded while the lit one is still drawn
    EXPECT_NE(g_CurrentPlayer->bloodImgIdx, drawn);
    EXPECT_NE(texture(), lit);
    EXPECT_EQ(g_CurrentPlayer->bloodImgBufPtrArray[drawn], lit);
    EXPECT_EQ(lit[40 * 48 + 1], 0xFF) << "the texture drawn last frame was overwritten";
    EXPECT_EQ(texture()[40 * 48 + 1], 0x00);
}

TEST_F(BloodSteps, NoFrameMemoryEndsTheBloodAndDrawsNothing) {
    // The write position is put at the end of the first half, so no room is left for a mask. The
    // step then reports the end, and the overlay returns the list pointer it was given, having
    // added nothing.
    g_GfxMemPos = g_VtxBuffers[1]; // the half is used up
    EXPECT_EQ(die_blood_image_routine(0), 1);
    EXPECT_EQ(gameplayBloodOverlayDL(list_.data()), list_.data());
}

// ---- the overlays ----

// The commands both overlays share from the texture enable to the tile size.
std::vector<std::pair<u64, u64>> textureWords(u32 image) {
    // The numbers follow from a texture of 96 by 80 texels at 4 bits. The load moves 0x77F + 1 =
    // 1920 units of 16 bits, which is 3840 bytes or 80 rows of 48. The tile size is in quarter
    // texels: 0x17C = 95 × 4 and 0x13C = 79 × 4. Only the image address varies, so it is the
    // parameter.
    return {{0xBB000001, 0x80008000}, {0xB900031D, 0x504240},   {0xFC119623, 0xFF2FFFFF},
            {0xBA000602, 0},          {0xFA000000, 0x960000B4}, {0xBA001301, 0},
            {0xFD900000, image},      {0xF5900000, 0x07080200}, {0xE6000000, 0},
            {0xF3000000, 0x0777F156}, {0xE7000000, 0},          {0xF5800C00, 0x00080200},
            {0xF2000000, 0x0017C13C}};
}

TEST_F(BloodSteps, TheDeathOverlayStretchesTheTextureOverTheView) {
    struct View {
        s16 left, top, width, height;
        // rectW1 is the upper-left corner in quarter pixels, 120 × 4 = 480 for the lower view. The
        // steps are texels per pixel times 1024: 96 × 1024 = 0x18000 across and 80 × 1024 =
        // 0x14000 down. Half the height doubles the vertical step, so the whole texture still
        // fits.
        u64 rectW0, rectW1, steps;
    };
    // 10.2 corners, inclusive: (4 × 320 − 1) << 12 | (4 × 240 − 1); steps 0x18000 / 320 = 307,
    // 0x14000 / 240 = 341, 0x14000 / 120 = 682.
    const View views[] = {
        {0, 0, 320, 240, 0xE4000000 | 1279 << 12 | 959, 0, 307u << 16 | 341},
        {0, 120, 320, 120, 0xE4000000 | 1279 << 12 | 959, 480, 307u << 16 | 682},
    };
    die_blood_image_routine(0);
    // The list carries the texture's address with the 0x70000000 base taken off, so the expected
    // word is formed the same way.
    const u32 image = static_cast<u32>(reinterpret_cast<uintptr_t>(texture())) - 0x70000000;
    // One decoded texture serves both views: the overlay reads the view's size and position when
    // it is called, with no new step between.
    for (const View& v : views) {
        SCOPED_TRACE(v.top);
        viSetViewSize(v.width, v.height);
        viSetViewPosition(v.left, v.top);
        std::vector<std::pair<u64, u64>> want = {
            {0xBA000E02, 0}, {0xBA000C02, 0x2000}, {0xBA001402, 0}, {0xB7000000, 0x204}};
        for (const auto& w : textureWords(image)) {
            want.push_back(w);
        }
        // After the rectangle the last two commands give new values to the two modes that the
        // shared part set to 0. The gun barrel overlay ends without them.
        for (const std::pair<u64, u64>& w : std::vector<std::pair<u64, u64>>{{v.rectW0, v.rectW1},
                                                                             {0xB4000000, 0},
                                                                             {0xB3000000, v.steps},
                                                                             {0xE7000000, 0},
                                                                             {0xBA000602, 0x40},
                                                                             {0xBA001301, 0x80000}}) {
            want.push_back(w);
        }
        EXPECT_EQ(words(gameplayBloodOverlayDL(list_.data())), want);
    }
}

TEST_F(BloodSteps, TheGunBarrelOverlayCoversTheScreenAfterTheCommonPrefix) {
    die_blood_image_routine(0);
    const u32 image = static_cast<u32>(reinterpret_cast<uintptr_t>(texture())) - 0x70000000;
    // alloc gives the address that must appear in the list, host the pointer to the same memory
    // that the setter takes. The matrices' contents play no part here.
    const u32 proj = arena_.alloc(sizeof(Mtx)), mv = arena_.alloc(sizeof(Mtx));
    bloodSetGunbarrelMatrices(static_cast<const Mtx*>(arena_.host(proj)),
                              static_cast<const Mtx*>(arena_.host(mv)));
    std::vector<std::pair<u64, u64>> want = {{0xBA000E02, 0},        {0xBA000C02, 0x2000}, {0x01030040, proj},
                                             {0x01020040, mv},       {0xE7000000, 0},      {0xBA001402, 0},
                                             {0xB900031D, 0x552048}, {0xB7000000, 0x204}};
    for (const auto& w : textureWords(image)) {
        want.push_back(w);
    }
    want.push_back({0xE4000000 | 1279 << 12 | 959, 0});
    want.push_back({0xB4000000, 0});
    want.push_back({0xB3000000, 307u << 16 | 341});
    EXPECT_EQ(words(gunbarrelBloodOverlayDL(list_.data())), want);
    // The setter's pointers outlive the call and would refer to arena memory after the test; the
    // tint test also relies on there being none.
    bloodSetGunbarrelMatrices(nullptr, nullptr);
}

TEST_F(BloodSteps, TheGunBarrelTintFillsTheScreenDarkRed) {
    // Without the sequence's matrices the prefix loads none.
    const std::vector<std::pair<u64, u64>> want = {
        {0xE7000000, 0},          {0xBA001402, 0},        {0xB900031D, 0x552048},
        {0xB7000000, 0x204},      {0xB900031D, 0x504240}, {0xFCFFFFFF, 0xFFFDF6FB},
        {0xFA000000, 0x960000B4}, {0xBA000602, 0},        {0xF6000000 | 320 << 14 | 240 << 2, 0}};
    // The rectangle's corner is 320 by 240 in quarter pixels, and 320 << 14 is 320 × 4 moved up by
    // 12 bits. The colour 0x960000B4 is red 150 with alpha 180, the same as in the blood overlays.
    EXPECT_EQ(words(sub_GAME_7F01CA18(list_.data())), want);
}

TEST_F(BloodSteps, TheBlackFillTargetsTheCurrentFrameBuffer) {
    // Unlike the texture's address, this one goes into the list whole. The corner is 319 by 239
    // because fill mode includes the last pixel, and the fill word holds two black 16-bit pixels.
    const u32 fb = static_cast<u32>(reinterpret_cast<uintptr_t>(viGetFrameBuf2()));
    const std::vector<std::pair<u64, u64>> want = {{0xBA001402, 0x300000},
                                                   {0xFF100000 | 319, fb},
                                                   {0xF7000000, 0x00010001},
                                                   {0xF6000000 | 319 << 14 | 239 << 2, 0}};
    EXPECT_EQ(words(clear_framebuffer_black(list_.data())), want);
}

// Both overlays have to return the list untouched until a step has published a texture. A width of
// 0 must be turned away as well, since the horizontal texture step is a division by the width.
TEST_F(BloodSteps, WithoutADecodedTextureOrAViewNothingIsDrawn) {
    EXPECT_EQ(gameplayBloodOverlayDL(list_.data()), list_.data()) << "no step yet";
    EXPECT_EQ(gunbarrelBloodOverlayDL(list_.data()), list_.data()) << "no step yet";
    die_blood_image_routine(0);
    viSetViewSize(0, 240);
    EXPECT_EQ(gameplayBloodOverlayDL(list_.data()), list_.data()) << "a view of width 0";
}

} // namespace
