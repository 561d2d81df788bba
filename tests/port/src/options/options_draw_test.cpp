// The overlay's display list: the list start, the panel's rectangles at HUD 150 and 75 on both
// console screen heights, 4:3 placement on wide screens, the scroll bar, check boxes, the
// closed overlay, overflow, the draw primitives and the readout texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/tex/texpool.h"
#include "gfx_builder.h"
#include "options/options_draw.h"
#include "options/options_publish.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"

namespace {

using testing::HasSubstr;
using tst::DlBuilder;

// What the next emit sees as screen, HUD scale, clocks and pointer. fakeEnv copies it at each
// call, so a test can change a field between two emits. g_lv does the same for the navigation's
// levels.
OverlayDrawEnv g_env;
void fakeEnv(OverlayDrawEnv* e) {
    *e = g_env;
}
OverlayLevels g_lv;
void fakeLevels(OverlayLevels* out) {
    *out = g_lv;
}

// A filled rectangle in whole units, with x1 and y1 just past its last column and row. Equality
// takes in the colour, so a box in the right place with the wrong tint does not match.
struct Rect {
    int x0, y0, x1, y1;
    int r, g, b, a;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& q) {
    return os << "(" << q.x0 << "," << q.y0 << ")-(" << q.x1 << "," << q.y1 << ") rgba " << q.r << "," << q.g
              << "," << q.b << "," << q.a;
}

// The commands that must precede every rectangle, from the test kit's own encoder: the
// translucent render mode in both cycles and the primitive-colour combiner.
std::vector<Gfx_le> rectPreamble() {
    // The combiner computes (A - B) x C + D. A and B select the same input, so the product is 0
    // and D, the primitive colour, passes through, for colour and for alpha.
    const tst::CombineSel prim{0, 0, 0, 3, 0, 0, 0, 3};
    DlBuilder b;
    b.otherModeL(3, 29, 0x00404240 | 0x00104240).combine(prim, prim);
    return b.commands();
}

bool same(const Gfx_le& a, const Gfx_le& b) {
    return a.w0 == b.w0 && a.w1 == b.w1;
}

// Walks a list to its end: every fill rectangle with its colour, checking its preamble.
std::vector<Rect> rectsOf(const Gfx_le* dl, int* count = nullptr) {
    std::vector<Rect> out;
    const std::vector<Gfx_le> pre = rectPreamble();
    int i = 0;
    for (;; i++) {
        // The command number is the top byte of the 32-bit first word. 0xB8 ends the list and 0xF6
        // is a fill rectangle.
        const u8 op = static_cast<u8>(dl[i].w0 >> 24);
        if (op == 0xB8) {
            break;
        }
        if (op == 0xF6) {
            EXPECT_GE(i, 3);
            // The order is fixed: render mode, combiner, primitive colour (0xFA), rectangle. A
            // rectangle that relied on state left by earlier drawing would fail here.
            EXPECT_TRUE(same(dl[i - 3], pre[0]) && same(dl[i - 2], pre[1])) << "rectangle " << out.size();
            EXPECT_EQ(static_cast<u8>(dl[i - 1].w0 >> 24), 0xFA);
            const u64 c = dl[i - 1].w1;
            const u64 w0 = dl[i].w0;
            const u64 w1 = dl[i].w1;
            // Corners are 12-bit fields in quarter units, so 8 units are stored as 32 and divided
            // back by 4. The second word holds the top left corner and the first word the bottom
            // right one.
            out.push_back({static_cast<int>((w1 >> 12 & 0xFFF) / 4), static_cast<int>((w1 & 0xFFF) / 4),
                           static_cast<int>((w0 >> 12 & 0xFFF) / 4), static_cast<int>((w0 & 0xFFF) / 4),
                           static_cast<int>(c >> 24 & 0xFF), static_cast<int>(c >> 16 & 0xFF),
                           static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)});
        }
        // Bounds the walk if the end command is absent: the test fails instead of reading on.
        EXPECT_LT(i, kOverlayListCap);
        if (i >= kOverlayListCap) {
            break;
        }
    }
    // Includes the end command, so dl[n - 1] is the end and dl[n - 2] the last command before it.
    if (count) {
        *count = i + 1;
    }
    return out;
}

// Whether `want` appears in `have` in order (not necessarily adjacent).
bool inOrder(const std::vector<Rect>& have, const std::vector<Rect>& want) {
    // Takes the earliest match for each wanted rectangle, which is enough to decide whether the
    // order holds. Other rectangles may lie between, and an empty `want` is always found.
    size_t k = 0;
    for (const Rect& r : have) {
        if (k < want.size() && r == want[k]) {
            k++;
        }
    }
    return k == want.size();
}

class OverlayDraw : public testing::Test {
  protected:
    void SetUp() override {
        overlayInit();
        // With the readouts off and no notice pending, a closed overlay has nothing to draw; tests
        // that want a readout turn it on themselves.
        configSetValue("Video.DisplayFPS", 0);
        configSetValue("Game.MissionTimer", 0);
        configSetValue("Video.Fullscreen", 0);
        current_menu = MENU_RUN_STAGE;
        // HUD 100 on a 320 x 240 screen makes one overlay unit one pixel. The two clocks name the
        // same instant: 10,000 ms is 10,000,000 us.
        g_env = OverlayDrawEnv{100, 320, 240, 4.0f / 3.0f, 10000, 10000000, 0, 0, 0};
        optionsOverlaySetDrawEnv(fakeEnv);
        g_lv = OverlayLevels{};
        g_lv.nowMs = 10000;
        g_lv.hudScale = 100;
        g_lv.viW = 320;
        g_lv.viH = 240;
        optionsOverlaySetLevelSource(fakeLevels);
        optionsOverlayTestReset();
        // 0 stands for the full list capacity, undoing a small cap set by an earlier test.
        optionsOverlayTestListCap(0);
    }
    void TearDown() override {
        optionsOverlaySetDrawEnv(nullptr);
        optionsOverlaySetLevelSource(nullptr);
        optionsOverlayTestListCap(0);
    }
    // Opens the overlay on the root page, or on the section `header` names, using g_env as it
    // stands, so a test sets its HUD scale and screen first. The reset closes whatever was open,
    // which makes the toggle always an opening one. Log output from these steps is thrown away.
    void open(const char* header) {
        // The navigation reads the same HUD scale and screen as the draw.
        configSetValue("Game.HudScale", g_env.hudScale);
        viSetXY(g_env.viW, g_env.viH);
        testing::internal::CaptureStderr();
        optionsOverlayTestReset();
        optionsOverlayToggle();
        if (header) {
            // The navigation state in ov:: is changed under its lock throughout these tests, as
            // other threads of the program share it.
            ov::ovLock();
            overlayOpenHeader(optionsRowFind(header));
            ov::ovUnlock();
        }
        testing::internal::GetCapturedStderr();
    }
    // In a section, position 0 of the visible list is the section's header and not one of the
    // scrolling rows. That is also why the searches for a row's position start at 1.
    int rowsAfterHeader() { return ov::s_section < 0 ? ov::s_visN : ov::s_visN - 1; }
};

TEST_F(OverlayDraw, ClosedWithoutReadoutsOrNoticeDrawsNothing) {
    EXPECT_EQ(optionsOverlayEmit(), nullptr);
}

TEST_F(OverlayDraw, ClosedWithTheFpsReadoutDrawsAListWithoutVeil) {
    configSetValue("Video.DisplayFPS", 1);
    EXPECT_EQ(optionsOverlayEmit(), nullptr) << "no text before the first half second";
    // 40 frames of 16,667 us come to 666,680 us, past the half second after which the readout has
    // its first text.
    for (int k = 0; k < 40; k++) {
        g_env.nowUs += 16667;
        optionsOverlayEmit();
    }
    const Gfx_le* dl = optionsOverlayEmit();
    ASSERT_NE(dl, nullptr);
    int n = 0;
    EXPECT_TRUE(rectsOf(dl, &n).empty()) << "no veil while closed";
    EXPECT_EQ(static_cast<u8>(dl[0].w0 >> 24), 0xE7);
    configSetValue("Video.DisplayFPS", 0);
    EXPECT_EQ(optionsOverlayEmit(), nullptr);
}

TEST_F(OverlayDraw, ListStartsWithSyncOneCycleAndTheVideoScissor) {
    const struct { int viH; } cases[] = {{240}, {272}};
    for (const auto& c : cases) {
        g_env.viH = c.viH;
        open(nullptr);
        const Gfx_le* dl = optionsOverlayEmit();
        ASSERT_NE(dl, nullptr);
        DlBuilder want;
        // The scissor takes quarter units, hence the factor of 4: 320 becomes 1280 and 272 becomes
        // 1088. Only these three commands are compared; the rest of the list varies with the page.
        want.op(0xE7).otherModeH(20, 2, 0).scissor(0, 0, 320 * 4, c.viH * 4);
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_TRUE(same(dl[i], want.commands()[i])) << "command " << i << " at height " << c.viH;
        }
        int n = 0;
        const std::vector<Rect> rects = rectsOf(dl, &n);
        ASSERT_FALSE(rects.empty());
        // The veil covers the overlay: 320 x 240 units at HUD 100, 320 x 272 on the taller screen.
        EXPECT_EQ(rects[0], (Rect{0, 0, 320, c.viH, 0, 0, 0, 40}));
        // The last command before the end is a sync again, as at the start, so drawing that
        // follows the overlay begins from a settled pipe.
        EXPECT_EQ(static_cast<u8>(dl[n - 2].w0 >> 24), 0xE7);
        optionsOverlayToggle();
    }
}

TEST_F(OverlayDraw, PanelGeometryAtBothHudExtremesAndScreenHeights) {
    // Worked by hand from the overlay size (32000 / HUD wide, viH x 320 / viW x 100 / HUD high),
    // with a page holding more rows than fit.
    const struct {
        const char* page; // null: the root page
        int hud, viH;
        // The edges depend on each other: the title is 13 high, and the bottom is titleB + 4 + 14
        // for each row + 4. For the third case, 17 + 4 + 17 x 14 + 4 = 263. The hint box ends 29
        // below the bottom on the root page and 53 below it in a section. Horizontally the panel
        // is centred: (427 - 304) / 2 gives 61, and 61 + 304 gives 365.
        int left, right, top, titleB, bottom, hintEnd;
        int rowsShown;
    } cases[] = {
        // 213 x 160: 5 rows; the list is pushed up so the hint box fits.
        {nullptr, 150, 240, 8, 204, 12, 25, 103, 132, 5},
        // 213 x 181: 7 rows.
        {nullptr, 150, 272, 8, 204, 5, 18, 124, 153, 7},
        // 427 x 320: 17 rows; section panels are 304 wide, hint box two lines taller.
        {"__HdrVideo", 75, 240, 61, 365, 4, 17, 263, 316, 17},
        // 213 x 160 section page: 197 wide.
        {"__HdrVideo", 150, 240, 8, 205, 12, 25, 103, 156, 5},
    };
    for (const auto& c : cases) {
        g_env.hudScale = c.hud;
        g_env.viH = c.viH;
        open(c.page);
        // The panel is only as tall as the rows it shows, so a page with fewer rows would give
        // other edges than the table's.
        ASSERT_GE(rowsAfterHeader(), c.rowsShown) << "the page must overflow";
        EXPECT_EQ(overlayMaxRows(), c.rowsShown);
        const std::vector<Rect> rects = rectsOf(optionsOverlayEmit());
        // Listed in drawing order, which matters because the borders lie over the translucent body
        // and would be tinted by it if drawn first. The right border of the body is the brighter
        // one, green 255 against 191.
        const std::vector<Rect> panel = {
            {c.left, c.titleB, c.right, c.titleB + 1, 0, 191, 0, 127},      // title underline
            {c.left, c.titleB + 1, c.right, c.bottom, 0, 47, 0, 200},       // body
            {c.left, c.titleB + 1, c.left + 1, c.bottom, 0, 191, 0, 127},   // left border
            {c.right - 1, c.titleB + 1, c.right, c.bottom, 0, 255, 0, 127}, // right border
            {c.left, c.bottom + 1, c.right, c.hintEnd, 0, 47, 0, 200},      // hint box
            {c.left, c.bottom + 1, c.left + 1, c.hintEnd, 0, 191, 0, 127},
            {c.right - 1, c.bottom + 1, c.right, c.hintEnd, 0, 191, 0, 127},
            {c.left, c.hintEnd - 1, c.right, c.hintEnd, 0, 191, 0, 127},
        };
        EXPECT_TRUE(inOrder(rects, panel)) << (c.page ? c.page : "root") << " HUD " << c.hud << " height "
                                           << c.viH << testing::PrintToString(rects);
        // The title gradient starts two units left of the panel at its top, green 191 fading.
        bool gradient = false;
        for (const Rect& r : rects) {
            // Looks for the first band only, the one at the gradient's left end. Its green is left
            // out, since it depends on how many bands the width gives.
            gradient |= r.x0 == c.left - 2 && r.y0 == c.top && r.y1 == c.titleB && r.a == 127 && r.r == 0;
        }
        EXPECT_TRUE(gradient) << (c.page ? c.page : "root") << " HUD " << c.hud;
        optionsOverlayToggle();
    }
}

TEST_F(OverlayDraw, ScrollBarAppearsWhenRowsAreHidden) {
    g_env.hudScale = 150;
    open("__HdrVideo");
    const int n = rowsAfterHeader();
    ASSERT_GT(n, 5);
    // 213 x 160: panel 8..205, rows from 29 for 5 x 14 units.
    const int thumb = std::max(10, static_cast<int>(70.0 * 5 / n + 0.5));
    // The page has just been opened, so the thumb sits at the top of the track, at 29. Its share
    // of the 70 units is rows shown over rows held: 20 rows would give 17.5, rounded to 18, and
    // very long pages stop at 10. The track, 198 to 201, lies inside the panel's right edge at
    // 205.
    const std::vector<Rect> rects = rectsOf(optionsOverlayEmit());
    EXPECT_TRUE(
        inOrder(rects, {{198, 29, 201, 99, 0, 111, 0, 175}, {198, 29, 201, 29 + thumb, 85, 255, 85, 255}}))
        << testing::PrintToString(rects);
    optionsOverlayToggle();

    // The root page at HUD 75 shows every row: no track.
    g_env.hudScale = 75;
    open(nullptr);
    for (const Rect& r : rectsOf(optionsOverlayEmit())) {
        // Width 3 with alpha 175 picks out the track; the panel's borders are 1 wide.
        EXPECT_FALSE(r.x1 - r.x0 == 3 && r.a == 175) << r;
    }
    optionsOverlayToggle();
}

TEST_F(OverlayDraw, WideScreensCentreTheOverlayAsFourByThree) {
    // 1.3334 is not exactly 4/3 but close enough to count as such, so a rounded aspect ratio does
    // not switch the placement on.
    const struct {
        float aspect;
        int placements;
    } cases[] = {{4.0f / 3.0f, 0}, {16.0f / 9.0f, 2}, {1.3334f, 0}};
    for (const auto& c : cases) {
        g_env.aspect = c.aspect;
        open(nullptr);
        const Gfx_le* dl = optionsOverlayEmit();
        int n = 0;
        rectsOf(dl, &n);
        std::vector<u64> set;
        for (int i = 0; i < n; i++) {
            if (static_cast<u8>(dl[i].w0 >> 24) == 0x3A) {
                EXPECT_EQ(dl[i].w0 & 0xFFFFFF, 0xFFFF8Fu);
                set.push_back(dl[i].w1);
                if (set.size() == 1) {
                    // The veil has to come before the placement, or it would be narrowed to the
                    // 4:3 area and leave the sides of a wide screen undimmed.
                    EXPECT_EQ(static_cast<u8>(dl[i - 1].w0 >> 24), 0xF6) << "right after the veil";
                }
            }
        }
        EXPECT_EQ(static_cast<int>(set.size()), c.placements) << c.aspect;
        if (set.size() == 2) {
            // The first command turns the placement on and the second, with 0, turns it off again,
            // so it does not carry over into later drawing.
            EXPECT_EQ(set[0], 48u);
            EXPECT_EQ(set[1], 0u);
        }
        optionsOverlayToggle();
    }
}

TEST_F(OverlayDraw, CheckBoxFilledOnlyWhenOn) {
    open("__HdrGame");
    const int row = optionsRowFind("Game.MissionTimer");
    int pos = -1;
    for (int p = 1; p < ov::s_visN; p++) {
        if (ov::s_visIdx[p] == row) {
            pos = p;
        }
    }
    ASSERT_GT(pos, 0);
    // Select it (the pulse is at its darkest, the bright ink, at 10,000 ms) so it scrolls into view.
    ov::ovLock();
    // Selects the row by writing the navigation state directly, then has the scroll follow it. The
    // emit below settles the list, so s_scroll in the formula for y matches what is drawn.
    ov::s_sel = pos;
    overlayUpdateScroll();
    ov::s_scrollSnap = 1;
    ov::ovUnlock();
    optionsOverlayEmit();
    // 320 x 240 section page: panel 8..312 (304 wide), value edge 302.
    OvLayout l{};
    ov::ovLock();
    overlayLayoutFor(320, 240, &l);
    ov::ovUnlock();
    // Everything to the right is measured from this edge: the box is 9 units wide, 293 to 302, and
    // its filling is inset by 2 on both sides, 295 to 300. A changed layout should fail here and
    // not as a puzzling rectangle.
    ASSERT_EQ(l.valueR, 302);
    const int y = l.contentY + (pos - ov::s_scroll) * 14;
    const Rect fill{295, y + 4, 300, y + 9, 85, 255, 85, 255};
    // Draws the same row off and then on. The top edge of the box has to be there both times; only
    // the filling may differ.
    for (int on = 0; on < 2; on++) {
        configSetValue("Game.MissionTimer", on);
        const std::vector<Rect> rects = rectsOf(optionsOverlayEmit());
        EXPECT_TRUE(inOrder(rects, {{293, y + 2, 302, y + 3, 85, 255, 85, 255}}))
            << testing::PrintToString(rects);
        bool filled = false;
        for (const Rect& r : rects) {
            filled |= r == fill;
        }
        EXPECT_EQ(filled, on == 1);
    }
    configSetValue("Game.MissionTimer", 0);
    optionsOverlayToggle();
}

TEST_F(OverlayDraw, OpenDropDownBoxBelowItsRow) {
    open("__HdrVideo");
    // Settings count from 0, so 1 is the second entry of the list and the one that gets the
    // marker.
    configSetValue("Video.AspectMode", 1);
    const int row = optionsRowFind("Video.AspectMode");
    int pos = -1;
    for (int p = 1; p < ov::s_visN; p++) {
        if (ov::s_visIdx[p] == row) {
            pos = p;
        }
    }
    ASSERT_GT(pos, 0);
    ASSERT_LE(pos, 11) << "in view without scrolling";
    testing::internal::CaptureStderr();
    ov::ovLock();
    ddOpen(row);
    ov::ovUnlock();
    testing::internal::GetCapturedStderr();
    const std::vector<Rect> rects = rectsOf(optionsOverlayEmit());
    // 320 x 240, 11 rows: panel 8..312 from top 8, rows from 25, bottom 183. Labels up to
    // "Fill window" (55 units) make the box 75 wide, ending 3 past the value edge 302; four
    // entries: 58 high.
    const int y = 25 + (pos - 1) * 14;
    // Four entries of 14 and a border line at top and bottom make 58. The box goes below the row
    // if it ends by 182, and above it otherwise. A row at position 5 has y = 81, and 81 + 72 = 153
    // fits, so the box starts at 95; at position 9, y = 137 would reach 209, so it starts at 137 -
    // 58 = 79.
    const int y0 = y + 4 * 14 + 16 > 182 ? y - 58 : y + 14;
    const std::vector<Rect> box = {
        {230, y0, 305, y0 + 58, 0, 40, 0, 238},
        {230, y0, 305, y0 + 1, 0, 255, 0, 127},
        {230, y0 + 57, 305, y0 + 58, 0, 255, 0, 127},
        {230, y0 + 1, 231, y0 + 57, 0, 255, 0, 127},
        {304, y0 + 1, 305, y0 + 57, 0, 255, 0, 127},
        {234, y0 + 20, 238, y0 + 24, 85, 255, 85, 255}, // beside "Original", the second entry
    };
    EXPECT_TRUE(inOrder(rects, box)) << testing::PrintToString(rects);
    ov::ovLock();
    ddConfirm(-1);
    ov::ovUnlock();
    optionsOverlayToggle();
}

TEST_F(OverlayDraw, FullListStopsAndLogsTheOverflowOnce) {
    // Far too few commands for this page, so drawing must run out part of the way through.
    optionsOverlayTestListCap(60);
    open("__HdrVideo");
    testing::internal::CaptureStderr();
    const Gfx_le* dl = optionsOverlayEmit();
    const std::string log = testing::internal::GetCapturedStderr();
    int n = 0;
    rectsOf(dl, &n);
    // The count includes the end command, so room for it is kept even when the list is full;
    // without it the list would run on into old contents.
    EXPECT_LE(n, 60);
    EXPECT_EQ(static_cast<u8>(dl[n - 1].w0 >> 24), 0xB8);
    EXPECT_THAT(log, HasSubstr("optionsoverlay: DL overflow ("));
    EXPECT_EQ(log.find("DL overflow"), log.rfind("DL overflow")) << log;
    // Counts the commands the page asked for, including those that found no room, which is why it
    // can exceed the cap.
    EXPECT_GT(optionsOverlayLastCommandCount(), 60);
    optionsOverlayTestListCap(0);
    testing::internal::CaptureStderr();
    optionsOverlayEmit();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::Not(HasSubstr("overflow")));
    EXPECT_LT(optionsOverlayLastCommandCount(), kOverlayListCap);
    optionsOverlayToggle();
}

TEST_F(OverlayDraw, GradientBandsFadeThroughTheMiddleColour) {
    static Gfx_le buf[600];
    // Green starts at 191, passes through the middle colour at u = 1 and ends at 255 at u = 2,
    // while red and blue start and end at 0. With green 80 in the middle, u = 0.2 gives 191 - 111
    // x 0.2 = 168.8, drawn as 169, and u = 1.4 gives 80 + 175 x 0.4 = 150. Band edges are rounded
    // down: 13 units in 3 bands have edges at 4.33 and 8.67, so 4 and 8, and the last band takes
    // the spare unit.
    const struct {
        int width;
        OvColor mid;
        std::vector<Rect> bands; // all when n is small; the first and last otherwise
    } cases[] = {
        // 30 units: 5 bands at u = 0.2, 0.6, 1.0, 1.4, 1.8.
        {30,
         {0, 80, 0, 255},
         {{0, 0, 6, 2, 0, 169, 0, 127},
          {6, 0, 12, 2, 0, 124, 0, 127},
          {12, 0, 18, 2, 0, 80, 0, 127},
          {18, 0, 24, 2, 0, 150, 0, 127},
          {24, 0, 30, 2, 0, 220, 0, 127}}},
        // 13 units: 3 bands (4, 4, 5 units) at u = 1/3, 1, 5/3; red and blue rise and fall too.
        {13,
         {90, 191, 30, 255},
         {{0, 0, 4, 2, 30, 191, 10, 127},
          {4, 0, 8, 2, 90, 191, 10 * 3, 127},
          {8, 0, 13, 2, 30, 234, 10, 127}}},
    };
    for (const auto& c : cases) {
        Gfx_le* end = fillGradH3(buf, 0, 0, c.width, 2, c.mid);
        // The drawing helpers return the place after their last command and write no end, so the
        // test adds one for rectsOf to stop at.
        end->w0 = 0xB8ull << 24;
        EXPECT_EQ(rectsOf(buf), c.bands) << c.width;
    }
    // Wide spans use 64 bands.
    for (int width : {384, 385, 600}) {
        Gfx_le* end = fillGradH3(buf, 0, 0, width, 2, {0, 80, 0, 255});
        end->w0 = 0xB8ull << 24;
        // 384 / 6 is exactly 64, and the wider spans would need more bands at 6 units each, so the
        // bands grow wider instead.
        EXPECT_EQ(rectsOf(buf).size(), 64u) << width;
    }
}

TEST_F(OverlayDraw, ShimmerSlidesAcrossTheSpanClipped) {
    static Gfx_le buf[64];
    // The highlight is ten pieces of 4 units, brightest in the middle. In 2400 ms it travels 140
    // units, the span's 100 plus its own 40, so it starts and ends wholly outside. At 240 ms it
    // has gone a tenth of the way: -40 + 14 = -26. The phase is added to the time, so 1200 at 0 ms
    // equals 0 at 1200 ms.
    const struct {
        unsigned long long nowMs;
        int phase;
        std::vector<Rect> pieces;
    } cases[] = {
        {0, 0, {}}, // still left of the span
        // Halfway: the band starts at -40 + 0.5 x 140 = 30.
        {1200,
         0,
         {{30, 0, 34, 1, 200, 255, 200, 24},
          {34, 0, 38, 1, 200, 255, 200, 46},
          {38, 0, 42, 1, 200, 255, 200, 68},
          {42, 0, 46, 1, 200, 255, 200, 90},
          {46, 0, 50, 1, 200, 255, 200, 112},
          {50, 0, 54, 1, 200, 255, 200, 112},
          {54, 0, 58, 1, 200, 255, 200, 90},
          {58, 0, 62, 1, 200, 255, 200, 68},
          {62, 0, 66, 1, 200, 255, 200, 46},
          {66, 0, 70, 1, 200, 255, 200, 24}}},
        // The second highlight, half a period behind, at 0 ms: the same place.
        {0,
         1200,
         {{30, 0, 34, 1, 200, 255, 200, 24},
          {34, 0, 38, 1, 200, 255, 200, 46},
          {38, 0, 42, 1, 200, 255, 200, 68},
          {42, 0, 46, 1, 200, 255, 200, 90},
          {46, 0, 50, 1, 200, 255, 200, 112},
          {50, 0, 54, 1, 200, 255, 200, 112},
          {54, 0, 58, 1, 200, 255, 200, 90},
          {58, 0, 62, 1, 200, 255, 200, 68},
          {62, 0, 66, 1, 200, 255, 200, 46},
          {66, 0, 70, 1, 200, 255, 200, 24}}},
        // 240 ms: starts at -26; the first pieces are cut at 0.
        {240, 0, {{0, 0, 2, 1, 200, 255, 200, 46}, {2, 0, 6, 1, 200, 255, 200, 24}}},
    };
    for (const auto& c : cases) {
        Gfx_le* end = drawShimmer(buf, 0, 100, 0, 1, c.phase, c.nowMs);
        end->w0 = 0xB8ull << 24;
        const std::vector<Rect> got = rectsOf(buf);
        if (c.nowMs == 240) {
            // -26 + 4k: pieces 6..9 overlap 0..; k = 6 covers -2..2, k = 7 covers 2..6.
            ASSERT_GE(got.size(), 4u);
            // Clipping shortens a piece but keeps its alpha: the seventh piece has 90, as in the
            // unclipped highlight, though only 2 of its 4 units are inside the span.
            EXPECT_EQ(got[0], (Rect{0, 0, 2, 1, 200, 255, 200, 90}));
            EXPECT_EQ(got[1], (Rect{2, 0, 6, 1, 200, 255, 200, 68}));
        } else {
            EXPECT_EQ(got, c.pieces) << c.nowMs << " " << c.phase;
        }
    }
}

TEST_F(OverlayDraw, FaintPiecesAreSkipped) {
    static Gfx_le buf[8];
    // The alpha is the colour's own times the coverage: 200 x 0.03 = 6 is still drawn, while 200 x
    // 0.025 = 5 is dropped, which saves four commands for a piece hardly anyone could see.
    const struct {
        double coverage;
        int alpha; // -1: skipped
    } cases[] = {{1, 200}, {0.5, 100}, {0.03, 6}, {0.025, -1}, {0, -1}};
    for (const auto& c : cases) {
        Gfx_le* end = aaPiece(buf, 1, 2, 3, 4, {9, 8, 7, 200}, c.coverage);
        end->w0 = 0xB8ull << 24;
        const std::vector<Rect> got = rectsOf(buf);
        if (c.alpha < 0) {
            EXPECT_TRUE(got.empty()) << c.coverage;
        } else {
            EXPECT_EQ(got, (std::vector<Rect>{{1, 2, 3, 4, 9, 8, 7, c.alpha}})) << c.coverage;
        }
    }
}

TEST_F(OverlayDraw, TriangleNarrowsOverThreeRows) {
    static Gfx_le buf[256];
    Gfx_le* end = drawTriDownAA(buf, 10.0, 20, {255, 255, 255, 255});
    end->w0 = 0xB8ull << 24;
    const std::vector<Rect> got = rectsOf(buf);
    // Centred on 10: the top row spans 7..13 with its middle solid, the last row a faint tip.
    int rowsSeen[3] = {0, 0, 0};
    for (const Rect& r : got) {
        // These two checks also protect the array below: y0 from 20 up and y1 to 23 at most keep
        // the index between 0 and 2.
        ASSERT_GE(r.y0, 20);
        ASSERT_LE(r.y1, 23);
        rowsSeen[r.y0 - 20]++;
        EXPECT_GE(r.x0, 7) << r;
        EXPECT_LE(r.x1, 13) << r;
        bool mirrored = false;
        for (const Rect& m : got) {
            // Mirroring about 10 turns x into 20 - x and swaps the ends, so a piece at 7 to 8
            // needs a partner at 12 to 13 with the same alpha. A piece centred on 10 is its own
            // partner.
            mirrored |= m.y0 == r.y0 && m.x0 == 20 - r.x1 && m.x1 == 20 - r.x0 && m.a == r.a;
        }
        EXPECT_TRUE(mirrored) << "symmetric about 10: " << r;
    }
    EXPECT_GT(rowsSeen[0], 0);
    EXPECT_GT(rowsSeen[2], 0);
    // Row 0 middle: covered at every sub-row (half-widths 2.875 .. 2.125).
    bool solidMiddle = false;
    for (const Rect& r : got) {
        // The narrowest sub-row still reaches 2.125 to each side, so 8 to 12 is covered throughout
        // and must be one opaque piece; only the units beyond it are blended.
        solidMiddle |= r.y0 == 20 && r.x0 == 8 && r.x1 == 12 && r.a == 255;
    }
    EXPECT_TRUE(solidMiddle) << testing::PrintToString(got);
}

TEST_F(OverlayDraw, TitleCaseAndLabelCuts) {
    // Only text entirely in capitals is changed. Letters that begin a word keep their capital,
    // also after a bracket, and a label that already has small letters is left alone.
    const struct {
        const char* in;
        const char* out;
    } titles[] = {{"KEY BINDINGS", "Key Bindings"},
                  {"PLAYER 2 (CONTROLLER)", "Player 2 (Controller)"},
                  {"Mixed Case stays", "Mixed Case stays"},
                  {"VIDEO", "Video"}};
    for (const auto& c : titles) {
        char out[64];
        titleCase(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out);
    }
    // A character is 5 units wide, and the two dots count towards the room: 20 units hold four
    // characters, so two letters and the dots.
    const struct {
        const char* in;
        int room;
        const char* out;
    } cuts[] = {{"Draw distance", 65, "Draw distance"}, // 13 characters fit 65 units
                {"Draw distance", 64, "Draw dista.."},  // 12 characters x 5 = 60
                {"Draw distance", 20, "Dr.."},
                {"Draw distance", 5, ".."}};
    for (const auto& c : cuts) {
        char out[64];
        fitLabel(c.in, c.room, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.room;
        // The dots alone take 10 units and are the least a cut can leave, so with 5 units of room
        // the result may be wider than asked.
        EXPECT_TRUE(bodyWidth(out) <= c.room || strlen(out) == 2) << c.room;
    }
}

TEST(OverlayReadouts, MissionTimeFormats) {
    // 60 ticks make a second, and part seconds are dropped, so 59 ticks still read 0:00. Hours
    // appear from 216,000 ticks: 216,300 / 60 = 3605 seconds, or 1:00:05. Below that, minutes are
    // not padded, and negative times read as zero.
    const struct {
        int ticks;
        const char* text;
    } cases[] = {{0, "TIME 0:00"},       {59, "TIME 0:00"},
                 {60, "TIME 0:01"},      {3600 * 12 + 5 * 60, "TIME 12:05"},
                 {215999, "TIME 59:59"}, {216000 + 300, "TIME 1:00:05"},
                 {-30, "TIME 0:00"},     {-6000, "TIME 0:00"}};
    for (const auto& c : cases) {
        char out[24];
        overlayMissionTimeText(c.ticks, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.ticks;
    }
}

TEST(OverlayReadouts, FpsCountsFramesOverHalfSecondWindows) {
    optionsOverlayTestListCap(0); // a fresh window
    unsigned long long t = 1000000;
    // The first call only starts the window; the frames are counted from here.
    overlayFpsTextFor(t, 0, 0);
    for (int k = 1; k < 30; k++) {
        // The 29th frame comes at 483,343 us, still inside the first window, so there is no figure
        // to show yet.
        EXPECT_STREQ(overlayFpsTextFor(t + k * 16667ull, 0, 0), "") << k;
    }
    // 30 frames in 500,010 us: 59.998 + 0.5.
    EXPECT_STREQ(overlayFpsTextFor(t + 30 * 16667ull, 0, 0), "60 FPS");
    t += 30 * 16667ull;
    // Interpolated presentation reports the presented rate.
    EXPECT_STREQ(overlayFpsTextFor(t + 200000, 239.6f, 240), "60 FPS");
    // The text stays as it was until the window ends, here 500,001 us after the last update; then
    // 239.6 is rounded to 240.
    EXPECT_STREQ(overlayFpsTextFor(t + 500001, 239.6f, 240), "240 FPS");
}

TEST_F(OverlayDraw, CrosshairPointerOnceShownActiveAndLoaded) {
    // A 32 x 32 16-bit image in console memory after the pool's 8-byte header.
    tst::ensureConsoleMemory();
    tst::GfxArena arena;
    const std::vector<u8> bytes(8 + 32 * 32 * 2, 0);
    const u32 texels = arena.putBytes(bytes.data(), bytes.size()) + 8;
    sImageTableEntry image{texels, 32, 32, 0, 0, 2, 0, 0, 0};
    // The replacement entry is a local variable, so the global pointer must be put back before the
    // test returns.
    sImageTableEntry* const saved = crosshairimage;
    crosshairimage = &image;
    // Texel x primitive for colour and alpha, from the test kit's own encoder.
    const tst::CombineSel modulate{1, 15, 3, 7, 1, 7, 3, 7};
    u64 combineW0 = 0;
    u64 combineW1 = 0;
    // Here A is the texel, B and D select zero and C is the primitive, so (A - B) x C + D leaves
    // texel times primitive.
    tst::combineWords(modulate, modulate, &combineW0, &combineW1);
    const struct {
        int shown, active;
        u32 index;
        float fx, fy;
        bool drawn;
        // The image is centred on the pointer, 16 units to each side, and cut at the screen's
        // edge. At (160, 120) that gives 144 to 176 and 104 to 136. At (8, 6) it would start at
        // (-8, -10), so the rectangle starts at 0 and ends at (24, 22).
        int x0, y0, x1, y1; // units
        // What is cut off the rectangle has to be skipped in the image too, or the picture would
        // shift. The format has five fraction bits, so 8 texels are written as 8 x 32.
        int s, t;           // image start, s10.5
    } cases[] = {
        // 320 x 240 units: the middle is (160, 120).
        {1, 1, texels, 0.5f, 0.5f, true, 144, 104, 176, 136, 0, 0},
        // Near the top left: (8, 6) cuts 8 and 10 units of the image (a texel a unit).
        {1, 1, texels, 0.025f, 0.025f, true, 0, 0, 24, 22, 8 * 32, 10 * 32},
        {0, 1, texels, 0.5f, 0.5f, false, 0, 0, 0, 0, 0, 0},
        {1, 0, texels, 0.5f, 0.5f, false, 0, 0, 0, 0, 0, 0},
        {1, 1, 281, 0.5f, 0.5f, false, 0, 0, 0, 0, 0, 0}, // a texture number: not loaded
    };
    for (const auto& c : cases) {
        // Both aspects expect the same rectangle: the pointer is a fraction of the whole screen
        // and is not squeezed into the 4:3 area.
        for (float aspect : {4.0f / 3.0f, 16.0f / 9.0f}) {
            g_env.aspect = aspect;
            g_env.pointerShown = c.shown;
            g_env.pointerFx = c.fx;
            g_env.pointerFy = c.fy;
            image.index = c.index;
            open(nullptr);
            ov::ovLock();
            // Set after open(), whose reset would otherwise come later and could undo it.
            ov::s_mouseActive = c.active;
            ov::ovUnlock();
            optionsOverlayGameTick(); // the game thread's texture commands for the image
            const Gfx_le* dl = optionsOverlayEmit();
            int n = 0;
            rectsOf(dl, &n);
            int at = -1;
            int lastPlacement = -1;
            for (int i = 0; i < n; i++) {
                const u8 op = static_cast<u8>(dl[i].w0 >> 24);
                // Keeps the last textured rectangle, 0xE4; -1 afterwards means that no pointer was
                // drawn.
                at = op == 0xE4 ? i : at;
                lastPlacement = op == 0x3A ? i : lastPlacement;
            }
            ASSERT_EQ(at >= 0, c.drawn) << c.fx << " shown " << c.shown << " active " << c.active;
            if (c.drawn) {
                EXPECT_GT(at, lastPlacement) << "drawn with the placement off";
                // Packed like a fill rectangle, in quarter units: top left in the second word,
                // bottom right in the first. The two commands after it carry the image start and
                // the step.
                EXPECT_EQ(dl[at].w1, static_cast<u64>(c.x0 * 4) << 12 | static_cast<u64>(c.y0 * 4));
                EXPECT_EQ(dl[at].w0 & 0xFFFFFF,
                          static_cast<u64>(c.x1 * 4) << 12 | static_cast<u64>(c.y1 * 4));
                EXPECT_EQ(dl[at + 1].w1, static_cast<u64>(c.s) << 16 | static_cast<u64>(c.t));
                EXPECT_EQ(dl[at + 2].w1, 1024ull << 16 | 1024ull) << "one texel a unit";
                EXPECT_EQ(dl[at - 1].w1, 0xFFFFFFDCull) << "tint 255, 255, 255, 220";
                EXPECT_EQ(dl[at - 2].w0, combineW0);
                EXPECT_EQ(dl[at - 2].w1, combineW1);
                bool image = false;
                for (int i = 0; i < at; i++) {
                    // The address must be the one of the texels, past the 8-byte header; pointing
                    // at the header would draw it as pixels.
                    image |= static_cast<u8>(dl[i].w0 >> 24) == 0xFD && dl[i].w1 == texels;
                }
                EXPECT_TRUE(image) << "the crosshair's texels";
            }
            optionsOverlayToggle();
        }
    }
    ov::s_mouseActive = 0;
    g_env.pointerShown = 0;
    crosshairimage = saved;
    // Runs after the pointer is restored, so the texture commands handed to the draw no longer
    // follow this test's own image.
    optionsOverlayGameTick();
}

} // namespace
