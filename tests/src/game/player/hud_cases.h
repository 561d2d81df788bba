// The heads-up messages, arcs, watch hands, credits and bottom line, shared by the JP and PAL
// programs (their message times and line offsets differ; expected values per region are the
// text's, worked by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "PR/gu.h"
#include "audio/mission.h"
#include "core/vi.h"
#include "bg_world.h"
#include "chr_model.h"
#include "debug/debugmenu.h"
#include "font_builder.h"
#include "gfx_builder.h"
#include "game/main/dyn.h"
#include "game/menu/frontend.h"
#include "game/menu/text.h"
#include "game/player/credits.h"
#include "game/player/hud.h"
#include "game/player/hudmsg.h"
#include "game/player/tolvfade.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "hudmsg_reader.h"
#include "players.h"
#include "region.h"
#include "synth_front.h"
#include "alarm_fakes.h"

// The tests set the window's aspect and the Game.HudScale setting through these two. Both hold
// process-wide state, so SetUp puts them back to 0.0 and 100 before each test.
void videoTestSetWindowAspect(float aspect);
int configSetValue(const char* key, double v);

// The credits' texts: id 1 "A", 2 "BB", anything else "X".
u8* langGet(s32 id) {
    // Static arrays keep the returned pointer valid after the call, and they are plain char
    // because the caller gets a non-const u8*. The one-letter and two-letter texts differ in
    // width, so alignment can be seen in the boxes.
    static char a[] = "A", bb[] = "BB", x[] = "X";
    return reinterpret_cast<u8*>(id == 1 ? a : id == 2 ? bb : x);
}

// The radar, noted: its drawing has tests of its own, here only its place among the overlays.
Gfx_le* display_red_blue_on_radar(Gfx_le* gdl) {
    // The list comes back unchanged, so this overlay adds no commands that could disturb the
    // checks on the list's order and ending.
    frameTraceNote("display_red_blue_on_radar");
    return gdl;
}

// The watch menu's page drawing, noted with whether the page or only the face is asked for: it
// has tests of its own, here only its call from the watch.
Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* /*at*/, s32 transition) {
    // The trace entry is the name, a space and the argument; the watch tests look for the exact
    // text "draw_watch_current_page 1" for the page and "... 0" for the face.
    frameTraceNoteArg("draw_watch_current_page", transition);
    return gdl;
}

// The respawn the damage module will provide, counted; and the controllers' held buttons.
namespace {
// The multiplayer death test zeroes this count before each of its cases, so a case sees 0 or 1 and
// not a running total.
s32 s_respawns = 0;
u16 s_held[4] = {};
} // namespace
void mp_respawn_handler(void) {
    s_respawns++;
}
// A pad number outside 0 to 3 reads as no buttons held, which keeps the index inside s_held.
u16 joyGetButtons(s8 pad, u16 mask) {
    return pad >= 0 && pad < 4 ? static_cast<u16>(s_held[pad] & mask) : 0;
}

namespace {

// Ticks a bottom message stays when no other waits behind it: 100 at 50 Hz and 120 at 60 Hz are
// both two seconds. With another waiting it stays half a second (25 or 30). The top line's times
// below are twice these.
constexpr s32 kAlone = kRegion.pal ? 100 : 120;
constexpr s32 kWaiting = kRegion.pal ? 25 : 30;
constexpr s32 kTopAlone = kRegion.pal ? 200 : 240;
constexpr s32 kTopWaiting = kRegion.pal ? 50 : 60;

struct Box {
    s32 ulx, uly, lrx, lry;
    bool operator==(const Box&) const = default;
};

// The filled rectangles of a list, in pixels.
std::vector<Box> boxes(const Gfx_le* from, const Gfx_le* to) {
    // A fill rectangle (opcode 0xF6) keeps its lower right corner in w0 and its upper left in w1,
    // each coordinate with two fraction bits. Shifting by 14 and 2 therefore gives whole pixels,
    // and the 10-bit mask limits them to 1023. Other commands are passed over, so list order is
    // kept among the boxes alone.
    std::vector<Box> out;
    for (const Gfx_le* g = from; g < to; g++) {
        if ((g->w0 >> 24 & 0xFF) == 0xF6) {
            const u32 w0 = static_cast<u32>(g->w0), w1 = static_cast<u32>(g->w1);
            out.push_back({static_cast<s32>(w1 >> 14 & 0x3FF), static_cast<s32>(w1 >> 2 & 0x3FF),
                           static_cast<s32>(w0 >> 14 & 0x3FF), static_cast<s32>(w0 >> 2 & 0x3FF)});
        }
    }
    return out;
}

// Fixture that gives each test one player on a full 320 x 240 view, empty message queues, a
// synthetic font and a command list to render into. Tests queue text with bottom() and top(),
// advance time with tick(), then render into list_ and inspect the commands up to the returned end
// pointer.
class HudTest : public ::testing::Test {
  protected:
    // SetUp hands raw pointers into this font to the game's globals, so it has to live as long as
    // the test that draws with them.
    tst::LoadedFont font_{bytes()};
    // Each render in a test writes from the start of this buffer again, so only the commands
    // between data() and the latest returned end belong to that render.
    std::vector<Gfx_le> list_ = std::vector<Gfx_le>(2000);

    static std::vector<u8> bytes() {
        const std::string rom = tst::synthFontBytes(1);
        return std::vector<u8>(rom.begin(), rom.end());
    }
    // The players are set up before the messages are reset, because the message state includes
    // per-player fields such as tolvmesscnt. A g_ClockTimer of 1 makes one tick() count one unit
    // off the timers, which the expected counts rely on.
    void SetUp() override {
        ptrFontZurichBold = font_.get();
        ptrFontZurichBoldChars = font_.chars();
        viSetXY(320, 240);
        viSetViewSize(320, 240);
        viSetViewPosition(0, 0);
        tst::usePlayers(1);
        tst::resetHudMessages();
        g_ClockTimer = 1;
        videoTestSetWindowAspect(0.0f);
        configSetValue("Game.HudScale", 100);
    }
    // The credits pointer, state and scroll are globals that outlive the fixture. They are cleared
    // here so that a later test does not start with a roll under way or a table that no longer
    // exists.
    void TearDown() override {
        introSetSectionForTest(nullptr, nullptr);
        credits_pointer = nullptr;
        credits_state = 0;
        camera_80036438 = 0;
    }
    static void tick(s32 n = 1) {
        // One pass stands for one frame: the bottom line's timer runs first, then the top line's.
        // The first tick after a message is queued starts its time and does not yet count it down.
        for (s32 i = 0; i < n; i++) {
            tolvviewIntroCameraTextTick();
            tolvviewUpperTextWindowTimerTick();
        }
    }
    static void bottom(const char* t) { hudmsgBottomShow(t); }
    // The cast only meets the char* parameter; the argument is often a string literal, so the text
    // must not be written through it.
    static void top(const char* t) { hudmsgTopShow(const_cast<char*>(t)); }
};

// ---- queues ----

TEST_F(HudTest, ASixthBottomMessageWhileFiveWaitIsDropped) {
    // The count stays at 5 and the last text is still "5", so a full queue refuses the newcomer
    // and does not overwrite the newest waiting message.
    for (const char* t : {"1", "2", "3", "4", "5", "6"}) {
        bottom(t);
    }
    EXPECT_EQ(display_statusbar, 5);
    EXPECT_STREQ(tst::lastBottomMessage(), "5");
}

TEST_F(HudTest, AThirdTopMessageWhileTwoWaitIsDropped) {
    // The top queue has room for two. Both earlier texts must be intact afterwards, which shows
    // that the third was neither stored over one of them nor moved them along.
    top("one");
    top("two");
    top("three");
    EXPECT_EQ(upper_text_buffer_index, 2);
    EXPECT_STREQ(stringbuffer_top[0], "one");
    EXPECT_STREQ(stringbuffer_top[1], "two");
}

TEST_F(HudTest, TwoBottomMessagesShowTheFirstBrieflyAndTheLastLong) {
    // At 60 Hz, tick 1 shows "first" with 30 left, 29 more leave 1, and tick 31 both ends it and
    // puts up "last" with 120, so no empty frame lies between them. After 120 further ticks the
    // line is empty and the count is back at 0.
    bottom("first");
    bottom("last");
    tick();
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, kWaiting);
    EXPECT_STREQ(hudmsgBottomCurrent(), "first");
    tick(kWaiting - 1);
    EXPECT_STREQ(hudmsgBottomCurrent(), "first");
    tick();
    EXPECT_STREQ(hudmsgBottomCurrent(), "last");
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, kAlone);
    tick(kAlone);
    EXPECT_EQ(hudmsgBottomCurrent(), nullptr);
    EXPECT_EQ(display_statusbar, 0);
}

TEST_F(HudTest, AMessageArrivingWhileOneShowsCutsItsTime) {
    // The first of the ten ticks loads the full time and the other nine count down, hence 120 - 9
    // = 111 at 60 Hz. The arrival of "second" takes effect at the next tick, which cuts the
    // remainder to 30.
    bottom("first");
    tick(10);
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, kAlone - 9);
    bottom("second");
    tick();
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, kWaiting);
}

TEST_F(HudTest, TwoTopMessagesShowTheFirstBrieflyAndTheLastLong) {
    // The top line follows the same rule with its own times: at 60 Hz the first tick sets 60, and
    // 60 more bring up "last" with the full 240.
    top("first");
    top("last");
    tick();
    EXPECT_EQ(upper_text_window_timer, kTopWaiting);
    tick(kTopWaiting);
    EXPECT_STREQ(hudmsgTopCurrent(), "last");
    EXPECT_EQ(upper_text_window_timer, kTopAlone);
}

TEST_F(HudTest, NoTimerRunsWhileTheMenuIsOpenOrTheMessagesAreOff) {
    // Two separate ways to stop the clocks are tried. An open multiplayer menu stops both lines,
    // while switching the messages off takes one call per line: hudmsgsSetOff for the bottom and
    // the display flag for the top. After release the count goes on from where it stood, so the
    // 1000 frozen ticks are not made up.
    bottom("b");
    top("t");
    tick();
    const s32 bottomLeft = g_CurrentPlayer->tolvmesscnt, topLeft = upper_text_window_timer;
    g_CurrentPlayer->mpmenuon = 1;
    tick(500);
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, bottomLeft);
    EXPECT_EQ(upper_text_window_timer, topLeft);
    g_CurrentPlayer->mpmenuon = 0;
    hudmsgsSetOff(2);
    tolvviewSetUpperTextDisplayFlag(PLAYERFLAG_NOTIMER);
    tick(500);
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, bottomLeft);
    EXPECT_EQ(upper_text_window_timer, topLeft);
    hudmsgsSetOn(2);
    tolvviewClearUpperTextDisplayFlag(PLAYERFLAG_NOTIMER);
    tick();
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, bottomLeft - 1);
}

TEST_F(HudTest, LongTextsAreCutAtTheSlotsRoom) {
    // 400 characters exceed both slots. The lengths checked leave out the terminator, so a bottom
    // slot needs 101 bytes and a top slot 151.
    const std::string text(400, 'w');
    bottom(text.c_str());
    top(text.c_str());
    EXPECT_EQ(std::strlen(tst::lastBottomMessage()), 100u);
    EXPECT_EQ(std::strlen(stringbuffer_top[0]), 150u);
}

TEST_F(HudTest, MultiplayerMessagesReplaceThePlayersOwnSlot) {
    // With more than one player there is no queue: the second text replaces the first at once and
    // gets the full time, without a tick. The slot is chosen by the current player, so player 0
    // still has nothing to show after player 1's two messages.
    tst::usePlayers(2);
    tst::resetHudMessages();
    set_cur_player(1);
    bottom("one");
    bottom("two");
    EXPECT_STREQ(stringbuffer_lowerleft[1], "two");
    EXPECT_EQ(g_CurrentPlayer->tolvmesscnt, kAlone);
    set_cur_player(0);
    EXPECT_EQ(hudmsgBottomCurrent(), nullptr);
}

// ---- bottom line and top line placement ----

TEST_F(HudTest, TheBottomLineSitsAboveTheViewsBottomByRegion) {
    // The background box reaches one pixel beyond the text. At 60 Hz its lower edge is 240 - 12 +
    // 1 = 229, at 50 Hz 240 - 22 + 1 = 219, and its left edge is 30 - 1 = 29.
    bottom("hello");
    tick();
    Gfx_le* end = hudmsgBottomRender(list_.data());
    const auto b = boxes(list_.data(), end);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].lry, 240 - (kRegion.pal ? 22 : 12) + 1);
    EXPECT_EQ(b[0].ulx, 30 - 1);
}

TEST_F(HudTest, WithFourPlayersTheBottomLineSitsNearTheViewTop) {
    // Player 1's quarter is given an origin of (160, 120), so the expected box includes the view's
    // offset: left 160 + 10 - 1 = 169, lower edge 120 + 24 + 1 = 145 at 60 Hz or 141 at 50 Hz. No
    // tick is needed, as a multiplayer message is current as soon as it is shown.
    tst::usePlayers(4);
    tst::resetHudMessages();
    viSetViewSize(160, 120);
    viSetViewPosition(160, 120);
    set_cur_player(1);
    bottom("hi");
    Gfx_le* end = hudmsgBottomRender(list_.data());
    const auto b = boxes(list_.data(), end);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].ulx, 160 + 10 - 1);
    EXPECT_EQ(b[0].lry, 120 + (kRegion.pal ? 20 : 24) + 1);
}

TEST_F(HudTest, NothingIsDrawnWhileTheMessagesAreOff) {
    // Getting back the very pointer passed in means that not one command was written, which is
    // stricter than finding no boxes.
    bottom("hello");
    tick();
    hudmsgsSetOff(1);
    EXPECT_EQ(hudmsgBottomRender(list_.data()), list_.data());
}

TEST_F(HudTest, TheTopLineBandStartsAboveItsTextByRegion) {
    // The band spans the full view width from 0 to 320 and starts two lines above the text, at 11
    // for 60 Hz and 14 for 50 Hz. It has to be the first rectangle, so that the text is drawn over
    // it.
    top("hello");
    tick();
    Gfx_le* end = sub_GAME_7F08AAE8(list_.data());
    const auto b = boxes(list_.data(), end);
    ASSERT_GE(b.size(), 1u);
    EXPECT_EQ(b[0].uly, (kRegion.pal ? 16 : 13) - 2);
    EXPECT_EQ(b[0].ulx, 0);
    EXPECT_EQ(b[0].lrx, 320);
}

// ---- scale limits ----

TEST_F(HudTest, AScaledLineStaysSixtyPixelsInsideTheView) {
    // The room is the view's width less 60, in percent of the text's width: (320 - 60) x 100 =
    // 26000. The limit never shrinks a line below 100, so a width of 300 gives 86 raised to 100. A
    // configured 90 stays 90 even though 300 x 0.9 = 270 exceeds the 260 pixels. A width of 0 must
    // not reach the division.
    struct Case {
        s32 scale, width, view, want;
    };
    const Case cases[] = {
        {150, 300, 320, 100}, // max(100, 26000 / 300)
        {150, 200, 320, 130}, // 26000 / 200
        {150, 100, 320, 150}, // fits as it is
        {150, 0, 320, 150},   // nothing to measure
        {90, 300, 320, 90},   // at most 100: as configured
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hudScaleLimitFor(c.scale, c.width, c.view), c.want) << c.scale << " " << c.width;
    }
}

// ---- arcs ----

TEST_F(HudTest, HalfHealthShowsEightOpaqueSegments) {
    // Side -1 is the health arc. Pairs 0 to 7 are opaque and the rest keep a dim alpha of 48, so
    // the empty part of the arc stays visible. Inner and outer vertices share one alpha, which
    // leaves no gradient across the band.
    damage_display_parent segs[kGaugeSegments];
    hudMakeDamageSegments(segs, kGaugeVertices, -1, 0.5f);
    for (s32 i = 0; i < kGaugeSegments; i++) {
        EXPECT_EQ(segs[i].outer.a, i <= 7 ? 255 : 48) << i;
        EXPECT_EQ(segs[i].inner.a, segs[i].outer.a) << i;
    }
}

TEST_F(HudTest, PartlyFilledSegmentsFadeByTheFraction) {
    // H is the value times 8, and its fraction sets the alpha of the one pair between full and
    // dim: 0.3125 x 8 = 2.5 gives 48 + 103 = 151, where 207 is 255 - 48. The values are exact in
    // binary, so the truncation to int does not depend on rounding.
    struct Case {
        f32 value;
        s32 pair, alpha;
    };
    const Case cases[] = {
        {0.3125f, 3, 255},    // H 2.5: pairs up to 3 full
        {0.3125f, 4, 151},    // 48 + int(207 * 0.5)
        {0.3125f, 5, 48},     //
        {0.828125f, 15, 255}, // H 6.625, e 6.5: up to 15.5 full
        {0.828125f, 16, 177}, // 48 + int(207 * 0.625)
        {0.828125f, 17, 48},  // past int(7.0) + 9
        {0.875f, 17, 255},    // H 7, e 8
        {0.875f, 18, 48},
    };
    for (const Case& c : cases) {
        damage_display_parent segs[kGaugeSegments];
        hudMakeDamageSegments(segs, kGaugeVertices, 1, c.value);
        EXPECT_EQ(segs[c.pair].outer.a, c.alpha) << c.value << " pair " << c.pair;
    }
}

// Values outside 0..1 (health runs below 0 at death, a vest's amount is the setup file's) fill
// the arc as 1 or 0 do: at 1 (H 8, e 12) pairs 0 to 21 are opaque and pair 22 dim, at 0 every
// pair is dim.
TEST_F(HudTest, ValuesOutsideTheRangeFillTheArcAsItsEnds) {
    // A NaN fails every ordered comparison, so a clamp can let it through unless it is written
    // with that in mind; here it must end at the empty side like 0. The huge values would overflow
    // an index computed before clamping. Both sides are run because armour and health must obey
    // the same limits.
    struct Case {
        f32 value;
        s32 opaque; // pairs 0 .. opaque - 1 at 255, the rest at 48
    };
    const Case cases[] = {
        {1e30f, 22}, {1.0f, 22}, {-1e30f, 0}, {std::numeric_limits<f32>::quiet_NaN(), 0},
        {-1.3f, 0},  {0.0f, 0},
    };
    for (const Case& c : cases) {
        for (s32 side : {1, -1}) {
            damage_display_parent segs[kGaugeSegments];
            hudMakeDamageSegments(segs, kGaugeVertices, side, c.value);
            for (s32 i = 0; i < kGaugeSegments; i++) {
                EXPECT_EQ(segs[i].outer.a, i < c.opaque ? 255 : 48) << c.value << " pair " << i;
            }
        }
    }
}

TEST_F(HudTest, ArcsStartAt142DegreesMirroredForHealth) {
    // Both arcs are built full, so position and colour can be compared at pair 0, where the arcs
    // start. Coordinates are cut to whole numbers, not rounded: 491.72 becomes 491.
    damage_display_parent armour[kGaugeSegments], health[kGaugeSegments];
    hudMakeDamageSegments(armour, kGaugeVertices, 1, 1.0f);
    hudMakeDamageSegments(health, kGaugeVertices, -1, 1.0f);
    // sin 142° × 624 + 1 = 385.17, −cos 142° × 624 = 491.72, × 520: 321.14 and 409.77
    EXPECT_EQ(armour[0].outer.coord.x, 385);
    EXPECT_EQ(armour[0].outer.coord.z, 491);
    EXPECT_EQ(armour[0].inner.coord.x, 321);
    EXPECT_EQ(armour[0].inner.coord.z, 409);
    // Only the sine term changes sign, not the offset of 1: -384.17 + 1 = -383.17, cut to -383. An
    // exact mirror image of 385 would be wrong here.
    EXPECT_EQ(health[0].outer.coord.x, -383);
    // colours at cos 142° = −0.788: armour (171, 227, 255), health (255, 227, 57)
    EXPECT_EQ((std::vector<s32>{armour[0].outer.r, armour[0].outer.g, armour[0].outer.b}),
              (std::vector<s32>{171, 227, 255}));
    EXPECT_EQ((std::vector<s32>{health[0].outer.r, health[0].outer.g, health[0].outer.b}),
              (std::vector<s32>{255, 227, 57}));
}

TEST_F(HudTest, GaugeListLoadsEveryPairAndDrawsTheVisibleQuads) {
    // Each load brings in four vertices (64 bytes) but the address moves on by one pair (32
    // bytes), so neighbouring loads share a pair and 22 loads cover 23 pairs. The indices missing
    // from quads are loaded without being drawn, which leaves the gaps between the arc's bars.
    Gfx_le* end = buildGaugeBarDL(list_.data(), 0x1000, kGaugeVertices);
    std::vector<std::string> got;
    for (const Gfx_le* g = list_.data(); g < end; g++) {
        char buf[48];
        // Both command words are turned into text, so a mismatch prints the whole list in readable
        // form with the first wrong command in its place.
        std::snprintf(buf, sizeof buf, "%08x %x", static_cast<u32>(g->w0), static_cast<u32>(g->w1));
        got.push_back(buf);
    }
    std::vector<std::string> want;
    const std::vector<s32> quads = {0, 2, 4, 6, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20};
    for (s32 k = 0; k <= 21; k++) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "04300040 %x", 0x1000 + 32 * k);
        want.push_back(buf);
        if (std::find(quads.begin(), quads.end(), k) != quads.end()) {
            want.push_back("b1000032 2110");
        }
    }
    want.push_back("b8000000 0");
    EXPECT_EQ(got, want);
}

// ---- watch ----

TEST_F(HudTest, ClockHandsShowTheWatchTime) {
    // Starting from 1 proves that zero is really written to all three outputs. There are 60 ticks
    // to a second in both regions: 11,730 s x 60 = 703,800. The angles run backwards: 15.5 minutes
    // are 1.62316 of a turn's 2pi, and 6.28319 - 1.62316 = 4.66003.
    f32 h = 1, m = 1, s = 1;
    tolvviewWatchHandAngles(0, &h, &m, &s);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(m, 0);
    EXPECT_FLOAT_EQ(s, 0);
    // 3:15:30 = 703,800 ticks: seconds at pi, minutes at 3pi/2 - pi/60, hours 4.57276
    tolvviewWatchHandAngles(703800.0f, &h, &m, &s);
    EXPECT_NEAR(s, 3.14159265f, 1e-4f);
    EXPECT_NEAR(m, 4.66003f, 1e-4f);
    EXPECT_NEAR(h, 4.57276f, 1e-4f);
}

TEST_F(HudTest, WatchRectanglesAreGreenAtTheirOffset) {
    // The arguments are a corner (10, 20), a size (30, 40) and an offset (1, 2). The far corner is
    // thus 10 + 30 + 1 = 41 and 20 + 40 + 2 = 62. The returned pointer is just past the four
    // vertices, ready for the next rectangle, and the zeroed fifth vertex shows any write beyond
    // them.
    WatchVertex v[5] = {};
    EXPECT_EQ(setup_watch_rectangles(v, 10, 20, 30, 40, 1, 2), v + 4);
    EXPECT_EQ(v[0].pos[0], 11);
    EXPECT_EQ(v[0].pos[2], 22);
    EXPECT_EQ(v[3].pos[0], 41);
    EXPECT_EQ(v[3].pos[2], 62);
    EXPECT_EQ(v[2].colour.g, 112);
    EXPECT_EQ(v[2].colour.a, 240);
    EXPECT_EQ(v[4].colour.a, 0) << "nothing past the four";
}

TEST_F(HudTest, WatchFaceRingFollowsTheCircle) {
    // Each step writes a right and a left vertex after the centre, so v[1] and v[2] belong to i =
    // 7 and v[7] and v[8] to i = 13. The centre's offset of 1 applies to both sides: -463.32 + 1 =
    // -462.32, cut to -462.
    WatchVertex v[16] = {};
    sub_GAME_7F0A33F8(v, 20, 1.0f, 1); // centre, then i = 7, 9, 11, 13
    EXPECT_EQ(v[0].pos[0], 1);
    // i 7 of 20: sin(0.35 pi) × 520 + 1 = 464.32, −cos(0.35 pi) × 520 = −236.07
    EXPECT_EQ(v[1].pos[0], 464);
    EXPECT_EQ(v[2].pos[0], -462);
    EXPECT_EQ(v[1].pos[2], -236);
    EXPECT_EQ(v[8].colour.a, 176);
    EXPECT_EQ(v[9].colour.a, 0) << "four pairs only";
}

// ---- credits ----

class CreditsTest : public HudTest {
  protected:
    // The table is handed over as a run of s32 words, hence the alignment. A zeroed entry is the
    // end entry, so entries that a test leaves unset terminate the roll.
    alignas(4) CreditsEntry table_[8] = {};
    s32 saved_ = 0;
    // The base SetUp goes first, as the roll needs its font, view and clock. A credits_state of 1
    // means the roll is running and 2 that it has finished; the roll also requires the current
    // stage to be LEVELID_CUBA.
    void SetUp() override {
        HudTest::SetUp();
        saved_ = g_CurrentStageToLoad;
        g_CurrentStageToLoad = LEVELID_CUBA;
        credits_state = 1;
    }
    void TearDown() override {
        g_CurrentStageToLoad = saved_;
        HudTest::TearDown();
    }
    // The table as the setup file's last `n` entries (the file ends after them).
    void useTable(s32 n) {
        // The second pointer passed on is the end of the setup file and not of the array. By
        // giving a smaller n than the table holds, a test can place readable entries behind the
        // end and see whether they are used.
        credits_pointer = table_;
        introSetSectionForTest(reinterpret_cast<s32*>(table_), reinterpret_cast<const s32*>(table_ + n));
    }
    // Each frame scrolls by one, since g_ClockTimer is 1, and writes over the previous one's
    // commands. The boxes returned are those of the last frame only, and n must be at least 1 for
    // there to be a frame at all.
    std::vector<Box> frame(s32 n = 1) {
        Gfx_le* end = list_.data();
        for (s32 i = 0; i < n; i++) {
            end = tolvviewRenderCredits(list_.data());
        }
        return boxes(list_.data(), end);
    }
};

TEST_F(CreditsTest, ATableThatEndsAtOnceStopsAsSoonAsTheScrollPassesIt) {
    useTable(8); // entry 0 is the end entry
    const auto first = frame();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(credits_state, 1);
    // The first frame made the scroll 1, so these 254 bring it to 255, which is 15 past the view's
    // height of 240. A line is 16 high, and the next frame completes it and sets the state to 2.
    frame(240 + 15 - 1);
    EXPECT_EQ(credits_state, 1) << "n - height 15: not yet past";
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(credits_state, 2);
}

TEST_F(CreditsTest, AKeptPositionDrawsWhereThePreviousColumnWas) {
    // A position of -1 takes over the previous entry's, so all three lines refer to 100. The
    // second line starts there just as the first does; alignment 2 centres the third on it, which
    // moves its left edge below 99.
    table_[0] = {1, kCreditsEmptyText, 100, -1, 0, 0x8000};
    table_[1] = {2, kCreditsEmptyText, -1, -1, 0x8000, 0x8000};
    table_[2] = {1, kCreditsEmptyText, -1, -1, 2, 0x8000}; // centred on 100
    useTable(8);
    // The frame adds one before drawing, so the scroll is 48 and the lines lie at 240 - 48 = 192,
    // 208 and 224, each with its box one pixel higher.
    camera_80036438 = 47; // the next frame shows entries 0 to 3
    const auto b = frame();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].ulx, 99);
    EXPECT_EQ(b[1].ulx, 99);
    EXPECT_LT(b[2].ulx, 99);
    // line y = bottom + index × 16 − n, the box a pixel above
    EXPECT_EQ(b[0].uly, 240 - 48 - 1);
    EXPECT_EQ(b[1].uly, 240 + 16 - 48 - 1);
}

TEST_F(CreditsTest, WithoutPositionsBothColumnsStartAt220) {
    // With nothing to take over, -1 falls back to 220 for both columns. Alignment 0 starts the
    // text there and 1 ends it there; the box margin of a pixel gives a left edge of 219 and a
    // right edge of 221.
    table_[0] = {1, 2, -1, -1, 0, 1}; // the second column ends at 220
    useTable(8);
    camera_80036438 = 15;
    const auto b = frame();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].ulx, 219);
    EXPECT_EQ(b[1].lrx, 221);
}

TEST_F(CreditsTest, ATableWithoutItsEndEntryStopsAtTheSetupFilesEnd) {
    // All eight entries are filled although the file is said to end after three. At a scroll of
    // 201 the fourth line would lie at 240 + 48 - 201 = 87, well inside the view, so reading past
    // the end would show up as extra boxes.
    for (CreditsEntry& e : table_) {
        e = {1, 1, 10, 200, 0, 0};
    }
    useTable(3); // the file ends after three entries, none of them the end entry
    camera_80036438 = 200;
    EXPECT_EQ(frame().size(), 6u) << "three lines of two columns, nothing past the file";
    // The roll ends when the scroll is 240 + 4 x 16 = 304, with the file's end counted like an end
    // entry at index 3. From 201, these 102 frames reach 303, and the following one finishes it.
    frame(240 + 4 * 16 - 201 - 1);
    EXPECT_EQ(credits_state, 1) << "the third line is still leaving";
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(credits_state, 2);
}

TEST_F(CreditsTest, NothingRunsOffTheCreditsStageOrBeforeTheRoll) {
    // Either condition alone must stop the roll: a state of 0 on the right stage, then a state of
    // 1 on another stage. The unchanged 100 shows that the scroll does not advance unseen in the
    // meantime.
    table_[0] = {1, 1, 10, 200, 0, 0};
    useTable(8);
    camera_80036438 = 100;
    credits_state = 0;
    EXPECT_TRUE(frame().empty());
    credits_state = 1;
    g_CurrentStageToLoad = LEVELID_BUNKER1;
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(camera_80036438, 100);
}

// ---- overlay ----

TEST_F(HudTest, AWideWindowBracketsTheMessagesInFourByThreePlacement) {
    // With cameramode 1 the arcs and counters are left out, so just the two message lines remain.
    // Each opens its own bracket with 48 and closes it with 0, so the placement does not leak into
    // what is drawn next.
    videoTestSetWindowAspect(16.0f / 9.0f);
    g_CurrentPlayer->cameramode = 1;
    bottom("hi");
    Gfx_le* end = maybe_mp_interface(list_.data());
    std::vector<u32> placement;
    for (const Gfx_le* g = list_.data(); g < end; g++) {
        if ((g->w0 >> 24 & 0xFF) == 0x3A) {
            placement.push_back(static_cast<u32>(g->w1));
        }
    }
    EXPECT_EQ(placement, (std::vector<u32>{48, 0, 48, 0}));
}

TEST_F(HudTest, ALargeScaleIsLimitedForALongBottomLine) {
    configSetValue("Game.HudScale", 150);
    g_CurrentPlayer->cameramode = 1;
    bottom("a fairly long line of text for the bottom of the view");
    tick();
    // How far the line is limited depends on the text's width in the synthetic font, so only the
    // range is checked here and the list is compared with whatever percentage came out.
    const s32 s = portBottomHudScalePercent();
    EXPECT_GE(s, 100);
    EXPECT_LE(s, 150);
    Gfx_le* end = maybe_mp_interface(list_.data());
    std::vector<u32> scales;
    for (const Gfx_le* g = list_.data(); g < end; g++) {
        // The scale is held in the low 16 bits with 256 for 1.0, so 150 percent is 384. Each group
        // ends by writing 256 again, so later drawing is not enlarged.
        if ((g->w0 >> 24 & 0xFF) == 0x46) {
            scales.push_back(static_cast<u32>(g->w0) & 0xFFFF);
        }
    }
    // the bottom group at its limited scale (none at 100), then the top group, empty, at 150
    std::vector<u32> want;
    if (s != 100) {
        want = {static_cast<u32>(s * 256 / 100), 256};
    }
    want.push_back(150 * 256 / 100);
    want.push_back(256);
    EXPECT_EQ(scales, want);
}

TEST_F(HudTest, DeathRunsTheBloodThenFadesToBlackAndHandsOverToTheDeathCamera) {
    // One frame moves tolvdead from 1 to 2 and already starts a fade to full strength with a time
    // of 60. The camera must not change while that time is set; a negative time means no fade is
    // running, and writing -1 stands for its end.
    player* p = g_CurrentPlayer;
    p->tolvdead = 1;
    maybe_mp_interface(list_.data());
    EXPECT_EQ(p->tolvdead, 2);
    EXPECT_EQ(get_mission_state(), MISSION_STATE_0);
    EXPECT_EQ(p->deathanimfinished, 1);
    EXPECT_EQ(p->colourfadetimemax60, 60.0f);
    EXPECT_EQ(p->colourfadefracnew, 1.0f);
    g_CameraMode = 0;
    maybe_mp_interface(list_.data());
    EXPECT_NE(g_CameraMode, 5) << "the fade to black still runs";
    p->colourfadetimemax60 = -1;
    maybe_mp_interface(list_.data());
    EXPECT_EQ(g_CameraMode, 5);
}

// The red holds until the body's death animation reaches its last frame; a body still on its
// looping gait once the death animation was due (none could start) does not hold the fade to
// black back, but one whose death animation has yet to start does.
TEST_F(HudTest, TheDeathRedHoldsUntilTheDeathAnimationEndsButNotForALoopingGait) {
    // Each case sets up the body's animation and states whether the fade to black may begin. The
    // last two differ in startDue alone: a looping gait holds the fade back only as long as the
    // death animation is still due to start.
    struct Case {
        const char* what;
        u8 looping;
        s32 startDue; // startnewtolvdie
        f32 frame;    // of 10 frames, the last being 9
        bool fades;
    };
    const Case cases[] = {
        {"death animation under way", 0, 0, 3.0f, false},
        {"death animation at its last frame", 0, 0, 9.0f, true},
        {"gait still looping, no death animation came", 1, 0, 3.0f, true},
        {"gait still looping, death animation not started yet", 1, 1, 3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The player is set up anew for each case, since redbloodfinished, deathanimfinished and
        // the fade fields checked below would otherwise carry over from the case before.
        tst::usePlayers(1);
        player* p = g_CurrentPlayer;
        ModelAnimation anim{};
        // unk04 serves as the frame count here. With endframe at -1 the last frame comes from it:
        // 10 - 1 = 9, which only the second case has reached.
        anim.unk04 = 10;
        p->model.anim = &anim;
        p->model.endframe = -1;
        p->model.animframe1 = c.frame;
        p->model.animlooping = c.looping;
        p->startnewtolvdie = c.startDue;
        p->tolvdead = 1;
        // The first frame draws the blood, which the region's table (no frames) ends at once;
        // the red follows from the next.
        maybe_mp_interface(list_.data());
        maybe_mp_interface(list_.data());
        EXPECT_EQ(p->redbloodfinished, 1);
        EXPECT_EQ(p->deathanimfinished, c.fades ? 1 : 0);
        if (c.fades) {
            EXPECT_EQ(p->colourfadetimemax60, 60.0f);
            EXPECT_EQ(p->colourfadefracnew, 1.0f);
        } else {
            EXPECT_EQ(p->colourscreenred, 150);
            EXPECT_EQ(p->colourscreengreen, 0);
            EXPECT_NEAR(p->colourscreenfrac, 0.70787f, 1e-6);
            EXPECT_LT(p->colourfadetimemax60, 0.0f) << "no fade to black yet";
        }
        // anim is local to the loop's body, so the player's model must give up its pointer before
        // the next pass or the next test.
        p->model = Model{};
    }
}

// ---- overlay order ----

std::vector<std::string> noted(const std::vector<std::string>& trace) {
    // The trace may hold notes from other drawing code, so only these names are kept, in the order
    // they occurred. To check the place of another overlay, its name has to be added here.
    static const std::vector<std::string> mine = {"countdownTimerRender", "display_red_blue_on_radar"};
    std::vector<std::string> out;
    for (const std::string& t : trace) {
        if (std::find(mine.begin(), mine.end(), t) != mine.end()) {
            out.push_back(t);
        }
    }
    return out;
}

// Whether a tint (a primitive colour, then its rectangle) closes the list: after the last
// primitive colour only the rectangle, syncs and mode words follow.
bool tintIsLast(const Gfx_le* begin, const Gfx_le* end) {
    // Other overlays, such as the blood, set a primitive colour too, so the whole list is searched
    // and the last one taken. Any command after it other than a fill rectangle (0xF6), a pipe sync
    // (0xE7) or a mode word (0xBA) means something was drawn over the tint.
    const Gfx_le* colour = nullptr;
    for (const Gfx_le* g = begin; g < end; g++) {
        if (g->w0 == 0xFA000000u) {
            colour = g;
        }
    }
    if (colour == nullptr) {
        return false;
    }
    bool rectangle = false;
    for (const Gfx_le* g = colour + 1; g < end; g++) {
        const u32 op = g->w0 >> 24;
        if (op == 0xF6) {
            rectangle = true;
        } else if (op != 0xE7 && op != 0xBA) {
            return false;
        }
    }
    return rectangle;
}

TEST_F(HudTest, AScriptedCameraShowsOnlyMessagesTimerTintAndCredits) {
    // A half-strength fade colour is set because without one there would be no tint to find at the
    // end. tolvdead is set to 1 so that a death sequence is ready to begin, and its unchanged
    // value afterwards shows that the scripted camera held it back.
    g_CurrentPlayer->cameramode = 1;
    g_CurrentPlayer->tolvdead = 1;
    currentPlayerSetFadeColour(10, 20, 30, 0.5f);
    frameTraceOpen();
    const Gfx_le* end = maybe_mp_interface(list_.data());
    EXPECT_EQ(noted(frameTraceClose()), (std::vector<std::string>{"countdownTimerRender"}));
    EXPECT_TRUE(tintIsLast(list_.data(), end));
    EXPECT_EQ(g_CurrentPlayer->tolvdead, 1) << "no death sequence under a scripted camera";
}

TEST_F(HudTest, TheOverlayDrawsTheDeathBeforeTheTimerRadarAndTintLast) {
    // Frame memory for the blood's texture.
    tst::GfxArena arena;
    u8* vtx = static_cast<u8*>(arena.host(arena.alloc(2 * DYN_VTX_HALF_BYTES)));
    // The three pointers mark the starts of the two halves and the end of the second, and
    // g_GfxMemPos is where the next allocation comes from. They are global while the arena is
    // local, so the old values are saved and put back once the list has been checked.
    u8* const saved[4] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2], g_GfxMemPos};
    g_VtxBuffers[0] = g_GfxMemPos = vtx;
    g_VtxBuffers[1] = vtx + DYN_VTX_HALF_BYTES;
    g_VtxBuffers[2] = vtx + 2 * DYN_VTX_HALF_BYTES;
    g_CurrentPlayer->tolvdead = 1;
    currentPlayerSetFadeColour(10, 20, 30, 0.5f);
    frameTraceOpen();
    const Gfx_le* end = maybe_mp_interface(list_.data());
    EXPECT_EQ(noted(frameTraceClose()),
              (std::vector<std::string>{"countdownTimerRender", "display_red_blue_on_radar"}));
    EXPECT_EQ(g_CurrentPlayer->tolvdead, 2) << "the death sequence began";
    // The blood's dark red over its texture, before the closing tint.
    const Gfx_le* blood = std::find_if(static_cast<const Gfx_le*>(list_.data()), end, [](const Gfx_le& g) {
        return g.w0 == 0xFA000000u && g.w1 == 0x960000B4u;
    });
    ASSERT_NE(blood, end) << "no blood overlay";
    EXPECT_TRUE(std::any_of(blood, end, [](const Gfx_le& g) { return g.w0 >> 24 == 0xE4; }));
    EXPECT_TRUE(tintIsLast(list_.data(), end));
    g_VtxBuffers[0] = saved[0];
    g_VtxBuffers[1] = saved[1];
    g_VtxBuffers[2] = saved[2];
    g_GfxMemPos = saved[3];
}

TEST_F(HudTest, TheArcsAreDrawnInTheirOwnOrthographicView) {
    // The frame's matrix memory.
    tst::GfxArena arena;
    u8* vtx = static_cast<u8*>(arena.host(arena.alloc(2 * DYN_VTX_HALF_BYTES)));
    u8* const saved[4] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2], g_GfxMemPos};
    g_VtxBuffers[0] = g_GfxMemPos = vtx;
    g_VtxBuffers[1] = vtx + DYN_VTX_HALF_BYTES;
    g_VtxBuffers[2] = vtx + 2 * DYN_VTX_HALF_BYTES;
    player* p = g_CurrentPlayer;
    // The two amounts differ, so the arcs cannot be mistaken for each other: 0.5 of health makes
    // pair 7 the last opaque one, as in the segment test.
    p->apparenthealth = 0.5f;
    p->apparentarmour = 0.25f;
    Gfx_le* end = tolvviewRenderGaugeBars(list_.data());
    std::vector<u32> ops;
    // The call targets are kept at 64 bits because they are host pointers to the player's own
    // lists; cutting them to 32 bits could lose part of the address. Armour is called before
    // health.
    std::vector<u64> calls;
    u32 prim = 0;
    for (const Gfx_le* g = list_.data(); g < end; g++) {
        ops.push_back(static_cast<u32>(g->w0));
        if ((g->w0 >> 24 & 0xFF) == 0x06) {
            calls.push_back(g->w1);
        }
        if ((g->w0 >> 24 & 0xFF) == 0xFA) {
            prim = static_cast<u32>(g->w1);
        }
    }
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], 0x01030040u) << "the projection first";
    EXPECT_EQ(ops[1], 0x01020040u) << "then the view";
    EXPECT_EQ(prim, 0xE6E6E600u);
    EXPECT_EQ(calls, (std::vector<u64>{reinterpret_cast<u64>(p->watch_body_armor_bar_gdl),
                                       reinterpret_cast<u64>(p->watch_health_bar_gdl)}));
    // Half health: pair 7 of the health arc opaque, pair 8 dim.
    EXPECT_EQ(p->health_display_values[7].outer.a, 255);
    EXPECT_EQ(p->health_display_values[8].outer.a, 48);
    // The lists end with the end command after 22 loads and 14 quads.
    EXPECT_EQ(reinterpret_cast<Gfx_le*>(p->watch_health_bar_gdl)[36].w0, 0xB8000000u);
    g_VtxBuffers[0] = saved[0];
    g_VtxBuffers[1] = saved[1];
    g_VtxBuffers[2] = saved[2];
    g_GfxMemPos = saved[3];
}

// ---- cuffs ----

// A watch-like model: ten switches over nothing, each with its own visibility word.
struct SwitchModel {
    // The model points into this object: obj at cm.hdr, datas at words, and the header at table's
    // storage. It must therefore not be copied or moved as a whole, and it must outlive any Model
    // copied from inst.
    klct::ChrModel cm;
    std::vector<ModelNode*> table;
    u32 words[16] = {};
    Model inst{};
    SwitchModel() {
        ModelNode* root = cm.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        for (u16 i = 0; i < 10; i++) {
            ModelNode* sw = cm.add(MODELNODE_OPCODE_SWITCH, root);
            // Switch i keeps its visibility in words[i], so a test reads a switch's state straight
            // from the array.
            sw->Data->Switch.RwDataIndex = i;
            table.push_back(sw);
        }
        // This is taken after the loop, as push_back may move the vector's storage and leave an
        // earlier pointer behind.
        cm.hdr.Switches = table.data();
        cm.hdr.numSwitches = 10;
        cm.hdr.numRecords = 10;
        modelFileHeaderSetLoaded(&cm.hdr);
        inst.obj = &cm.hdr;
        inst.datas = words;
        inst.rwdatalen = 16;
    }
};

TEST_F(HudTest, TheCuffOfTheBodyTypeIsTheOneShown) {
    SwitchModel sm;
    u32* words = sm.words;
    Model& inst = sm.inst;
    auto& cm = sm.cm;
    struct Case {
        s32 type, shown; // switch from the first of the six
    };
    // The save folder's character is 0 here, so the folder body type takes the second cuff.
    const Case cases[] = {{CUFF_BOILER, 0},  {CUFF_FERRISH, 1}, {CUFF_OSBARTH, 1},
                          {CUFF_VORLISH, 1}, {CUFF_FOLDER, 1},  {CUFF_QUARRICK, 2},
                          {CUFF_BLUE, 3},    {CUFF_JUNGLE, 4},  {CUFF_SNOW, 5}};
    for (const Case& c : cases) {
        // 7 is neither of the values a switch is given, so it shows which words were written. The
        // cuffs begin at switch 4: for CUFF_BLUE word 7 becomes 1, the other five of words 4 to 9
        // become 0, and word 3 keeps its 7.
        for (u32& w : sm.words) {
            w = 7;
        }
        g_CurrentPlayer->tolvtype = c.type;
        tolvviewSelectCuff(&inst, &cm.hdr, 4);
        for (s32 k = 0; k < 6; k++) {
            EXPECT_EQ(words[4 + k], k == c.shown ? 1u : 0u) << "type " << c.type << " switch " << k;
        }
        EXPECT_EQ(words[3], 7u) << "switches before the six stay";
    }
}

// ---- the debug position display ----

TEST_F(HudTest, ThePositionDisplayReplacesTheTopLineWhereTheDebugMenuIs) {
    top("hello");
    tick();
    // The display is switched on for this one render and off again before the checks, so a failing
    // assertion cannot leave it on for later tests. In the PAL program the flag must have no
    // effect.
    g_DebugManPos = 1;
    Gfx_le* end = sub_GAME_7F08AAE8(list_.data());
    g_DebugManPos = 0;
    const auto b = boxes(list_.data(), end);
    ASSERT_GE(b.size(), 1u);
    if constexpr (kRegion.pal) {
        EXPECT_EQ(b[0].uly, 16 - 2) << "no debug menu: the top line as usual";
    } else {
        EXPECT_EQ(b[0].uly, 17 - 2) << "the labels' band at view top + 17";
    }
}

TEST_F(HudTest, TheWatchIsDrawnOnlyWhileRaisedAndPausedWithItsStatesColour) {
    player* p = g_CurrentPlayer;
    SwitchModel sm;
    // The copy is shallow: the player's model still points at sm.words, which is why the switch
    // set during drawing can be read there afterwards. It also means the copy has to be cleared
    // before sm goes out of scope.
    std::memcpy(&p->hands[1].weaponModel, &sm.inst, sizeof(Model));
    p->tileColor = rgba_u8{10, 20, 30, 40};
    p->zoominfovy = 60.0f;
    p->outside_watch_menu = 1;
    p->watch_animation_state = 1;
    p->pausing_flag = 0;
    EXPECT_EQ(tolvviewRenderWatch(list_.data()), list_.data()) << "not paused";
    struct Case {
        s32 state;
        u32 env;
    };
    // State 1 takes the player's tile colour, whose bytes 10, 20, 30, 40 are 0x0A141E28, while
    // states 5 and 12 use a fixed one. The last environment colour (0xFB) in the list is the one
    // compared.
    for (const Case& c : {Case{1, 0x0A141E28u}, Case{5, 0x000000CDu}, Case{12, 0x000000CDu}}) {
        p->pausing_flag = 1;
        p->watch_animation_state = c.state;
        frameTraceOpen();
        Gfx_le* end = tolvviewRenderWatch(list_.data());
        const auto trace = frameTraceClose();
        u32 env = 0;
        for (const Gfx_le* g = list_.data(); g < end; g++) {
            if ((g->w0 >> 24 & 0xFF) == 0xFB) {
                env = static_cast<u32>(g->w1);
            }
        }
        EXPECT_EQ(env, c.env) << c.state;
        // Only the open menu (state 5) shows its page; the other states show the face.
        const std::string page = c.state == 5 ? "draw_watch_current_page 1" : "draw_watch_current_page 0";
        EXPECT_NE(std::find(trace.begin(), trace.end(), page), trace.end()) << c.state;
        EXPECT_EQ(sm.words[3], 1u) << "switch 3 shows the menu state";
    }
    p->hands[1].weaponModel = Model{};
}

TEST_F(HudTest, TheRaisedArmStandsInTheHoldPoseAtItsScale) {
    player* p = g_CurrentPlayer;
    tst::stage9FilesOnce(); // the memory banks the frame's matrices come from
    // The memory banks have to be in place before this call, because the frame's matrices are
    // allocated from them.
    dynInitMemory();
    klct::ChrModel cm;
    cm.group(nullptr, 0, 0, 0, 0);
    cm.hdr.numMatrices = 1;
    modelFileHeaderSetLoaded(&cm.hdr);
    u32 words[4] = {};
    Model& arm = p->something_with_watch_object_instance;
    arm = Model{};
    arm.obj = &cm.hdr;
    arm.datas = words;
    arm.scale = 0.01f;
    p->hands[1].weaponModel = Model{};
    p->zoominfovy = 60.0f;
    p->watch_animation_state = 5;
    p->pausing_flag = 1;
    p->pause_animation_counter = 20.0f;
    // The hold pose: 25 in front of the eye, looking along +y with +z up.
    p->field_1D4 = p->field_1D8 = 0.0f;
    p->pause_watch_position = -25.0f;
    p->field_1E0 = p->field_1E8 = 0.0f;
    p->field_1E4 = 1.0f;
    p->field_1EC = p->field_1F0 = 0.0f;
    p->field_1F4 = 1.0f;
    frameTraceOpen();
    tolvviewRenderWatch(list_.data());
    const auto trace = frameTraceClose();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "draw_watch_current_page 1"), trace.end());
    ASSERT_NE(arm.render_pos, nullptr);
    // Drawn, its matrix is left in fixed point: model x stays x, y turns towards the eye (+z)
    // and z points down the screen (-y).
    f32 m[4][4];
    // The fixed-point matrix has 16 fraction bits, a step of about 0.000015, so a tolerance of
    // 1e-4 absorbs the conversion. Rows are the images of the model's axes, and the last row holds
    // the position, 25 in front of the eye along -z.
    guMtxL2F(m, reinterpret_cast<Mtx*>(&arm.render_pos[0]));
    const f32 want[4][4] = {{0.01f, 0, 0, 0}, {0, 0, 0.01f, 0}, {0, -0.01f, 0, 0}, {0, 0, -25.0f, 1.0f}};
    for (s32 r = 0; r < 4; r++) {
        for (s32 c = 0; c < 4; c++) {
            EXPECT_NEAR(m[r][c], want[r][c], 1e-4f) << r << "," << c;
        }
    }
    // The watch's projection takes the zoom's field of view in degrees: the open watch's
    // narrow view enlarges it as much as the stage behind it.
    for (const f32 fovy : {60.0f, 5.9f}) {
        p->zoominfovy = fovy;
        Gfx_le* end = tolvviewRenderWatch(list_.data());
        const Gfx_le* proj = nullptr;
        for (const Gfx_le* g = list_.data(); g < end && !proj; g++) {
            proj = g->w0 == 0x01030040u ? g : nullptr;
        }
        ASSERT_NE(proj, nullptr) << fovy;
        guMtxL2F(m, reinterpret_cast<Mtx*>(static_cast<uintptr_t>(proj->w1)));
        // A perspective matrix has cot(fovy / 2) in its second diagonal element: about 1.73 for 60
        // degrees and 19.4 for 5.9. The tolerance is relative, since the fixed-point error weighs
        // differently on the two.
        const f32 cot = 1.0f / std::tan(fovy / 2.0f * 3.14159265f / 180.0f);
        EXPECT_NEAR(m[1][1], cot, cot * 1e-3f) << fovy;
    }
    arm = Model{};
}

TEST_F(HudTest, AMultiplayerDeathRespawnsOnAButtonUnlessKilledTwiceInScenarioOne) {
    tst::usePlayers(2);
    set_cur_player(1);
    player* p = g_CurrentPlayer;
    p->tolvdead = 1;
    maybe_mp_interface(list_.data());
    EXPECT_EQ(get_mission_state(), MISSION_STATE_6);
    p->colourfadetimemax60 = -1; // the fade to black has ended
    struct Case {
        s32 scenarioNum, kills;
        u16 held;
        bool respawns;
    };
    // The masks are A (0x8000), B (0x4000), Start (0x1000) and L (0x0020); the first three ask for
    // a respawn and L does not. Five kills do not matter in scenario 0, while in scenario 1 the
    // first still allows a respawn and the second ends it.
    const Case cases[] = {
        {0, 0, 0, false},      {0, 0, 0x8000, true}, {0, 5, 0x4000, true},  {0, 0, 0x1000, true},
        {0, 0, 0x0020, false}, {1, 1, 0x8000, true}, {1, 2, 0x8000, false},
    };
    const s32 savedScenario = scenario;
    for (const Case& c : cases) {
        scenario = c.scenarioNum;
        // The count is player 0's kills of player 1, the dead player being examined. The respawn
        // counter changes nothing in the player, so the same death serves every case with only
        // these inputs changed.
        g_playerPlayerData[0].kill_counts[1] = c.kills;
        s_held[1] = c.held;
        s_respawns = 0;
        maybe_mp_interface(list_.data());
        EXPECT_EQ(s_respawns, c.respawns ? 1 : 0) << c.scenarioNum << " " << c.kills << " " << c.held;
    }
    scenario = savedScenario;
    g_playerPlayerData[0].kill_counts[1] = 0;
    s_held[1] = 0;
}

TEST_F(HudTest, InPlayTheArcsAndBothMessageLinesEachGetTheirFourByThreeBracket) {
    videoTestSetWindowAspect(16.0f / 9.0f);
    // A running show time is what brings the arcs into the picture; the other wide-window test has
    // no arcs and so one bracket fewer.
    g_CurrentPlayer->healthshowtime = 10.0f;
    Gfx_le* end = maybe_mp_interface(list_.data());
    std::vector<u32> placement;
    for (const Gfx_le* g = list_.data(); g < end; g++) {
        if ((g->w0 >> 24 & 0xFF) == 0x3A) {
            placement.push_back(static_cast<u32>(g->w1));
        }
    }
    // arcs, bottom line, top line, then the counters' own placement words
    EXPECT_EQ(placement, (std::vector<u32>{48, 0, 48, 0, 48, 0, 32, 16, 0}));
    // The player's state is unchanged, so the missing brackets in this second render are due to
    // the window's shape alone.
    videoTestSetWindowAspect(4.0f / 3.0f);
    end = maybe_mp_interface(list_.data());
    for (const Gfx_le* g = list_.data(); g < end; g++) {
        EXPECT_NE(g->w0 >> 24 & 0xFF, 0x3Au) << "no bracket in a 4:3 window";
    }
}

} // namespace
