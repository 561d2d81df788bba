// Auto-aim: the score's bands, tolerance and line of sight, and the choice over the on-screen
// list, against fakes of the view, the line test and the player's aim services. The fake view
// is 320 x 240 pixels at (0, 0); view space maps to the screen as column x, row 240 - y.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/prop/autoaim.h"
#include "game/prop/chrprop.h"
#include "game/stage/lvdiff.h"
#include "game/stage/stan.h"
#include "players.h"
#include "region.h"

namespace {

// One target as the view would report it. The aim point is in view space with y upward, while the
// edges are already screen pixels with rows counted downward, so the two y scales run opposite
// ways.
struct Bounds {
    coord3d aim;
    f32 xmin, xmax, ymin, ymax;
};
// What the fakes answer and what they record. The defaults describe an easy shot: both aim
// settings on, one player, crosshair at the centre and a clear line, so a test changes just what
// it is about.
struct Fake {
    bool yOn = true, xOn = true;
    s32 players = 1;
    f32 crossX = 160.0f, crossY = 120.0f;
    bool lineClear = true;
    bool lineEndsOnTarget = true;
    std::vector<std::string> calls;
    // Each update is kept in call order with its target. A null target with amount 0 is a clear,
    // which differs from an empty list, where the update was not called.
    std::vector<std::pair<PropRecord*, f32>> ySet, xSet;
    std::vector<PropRecord*> armed;
    std::vector<std::pair<PropRecord*, Bounds>> bounds;
};
Fake f;
// Told apart by address alone; their contents play no part in the fakes.
StandTile g_myTile[1], g_targetTile[1], g_elsewhere[1];

} // namespace

f32 getPlayer_c_screenleft(void) {
    return 0.0f;
}
f32 getPlayer_c_screentop(void) {
    return 0.0f;
}
f32 getPlayer_c_screenwidth(void) {
    return 320.0f;
}
f32 getPlayer_c_screenheight(void) {
    return 240.0f;
}
// View height 230 lands on row 10, near the top, and 10 on row 230.
void transform3Dto2DCoords(const coord3d* view, coord2d* out) {
    out->x = view->x;
    out->y = 240.0f - view->y;
}
s32 currentPlayerGetYAutoAimEnabledRedirect(void) {
    return f.yOn;
}
s32 currentPlayerGetXAutoAimEnabledRedirect(void) {
    return f.xOn;
}
// Independent of the single player set up by SetUp, so a test can claim two players without
// building a second one.
s32 getPlayerCount(void) {
    return f.players;
}
// Gives the crosshair in the same screen pixels as the target's edges, so the two can be compared
// directly.
void get_bullet_angle(f32* x, f32* y) {
    *x = f.crossX;
    *y = f.crossY;
}
f32 tolvviewGetPlayerDuckingHeightRelated(s32 /*playernum*/) {
    return 150.0f;
}
void tolvviewUpdateGuardTankFlagsRelated(PropRecord* /*prop*/, s32 flag) {
    f.calls.push_back("moving " + std::to_string(flag));
}
// Stands in for the walk across the floor: the caller's tile pointer is replaced by the tile where
// the line ended. A clear result and the end tile are set separately, because a sight line needs
// both.
s32 stanTestLineUnobstructed(StandTile** tile, f32 /*x*/, f32 /*z*/, f32 /*dx*/, f32 /*dz*/, u32 cdtypes,
                             f32 startTop, f32 startBottom, f32 /*endTop*/, f32 /*endBottom*/) {
    // Logged before the tile is overwritten, since the entry also tells whether the line began on
    // the player's own tile.
    f.calls.push_back("line " + std::to_string(cdtypes) + " " + std::to_string(static_cast<s32>(startTop)) +
                      " " + std::to_string(static_cast<s32>(startBottom)) +
                      (*tile == g_myTile ? " from mine" : ""));
    *tile = f.lineEndsOnTarget ? g_targetTile : g_elsewhere;
    return f.lineClear ? 1 : 0;
}
void tolvviewUpdateYAutoAimTime(PropRecord* target, f32 amount) {
    f.ySet.push_back({target, amount});
}
void tolvviewUpdateXAutoAimTime(PropRecord* target, f32 amount) {
    f.xSet.push_back({target, amount});
}
// Matches on the character rather than the prop, so listing a target's own prop in f.armed is
// enough to arm it.
PropRecord* chrGetEquippedWeaponProp(ChrRecord* chr, s32 /*hand*/) {
    for (PropRecord* p : f.armed) {
        if (p->chr == chr) {
            return p; // any non-null prop stands for the weapon
        }
    }
    return nullptr;
}
// A prop without registered bounds counts as not drawn: the result is 0 and the outputs stay
// untouched.
s32 chrGetOnscreenRenderBounds(PropRecord* prop, coord3d* viewpointout, coord2d* minout, coord2d* maxout) {
    for (auto& [p, b] : f.bounds) {
        if (p == prop) {
            *viewpointout = b.aim;
            *minout = {{b.xmin, b.ymin}};
            *maxout = {{b.xmax, b.ymax}};
            return 1;
        }
    }
    return 0;
}

namespace {

// The 50 Hz test includes this same source, so an expectation that differs between the programs
// has to be chosen with this constant.
constexpr bool kPal = kRegion.pal;

class AutoAimTest : public ::testing::Test {
  protected:
    // Also called by hand inside a loop over cases, so it must reset whatever a test can change,
    // including the game's globals.
    void SetUp() override {
        f = Fake{};
        tst::usePlayers(1);
        me_ = PropRecord{};
        me_.type = PROP_TYPE_VIEWER;
        me_.stan = g_myTile;
        g_CurrentPlayer->prop = &me_;
        difficulty = 1.0f;
        for (s32 i = 0; i < 3; i++) {
            props_[i] = PropRecord{};
            chrs_[i] = ChrRecord{};
            props_[i].type = PROP_TYPE_CHR;
            props_[i].chr = &chrs_[i];
            // The same tile on which the line fake ends by default, so a target is in sight unless
            // a test says otherwise.
            props_[i].stan = g_targetTile;
        }
        g_OnScreenPropList[0] = nullptr;
        g_LastOnScreenProp = g_OnScreenPropList;
    }
    // Scores the first prop directly, without the on-screen list or the armed check. The call gets
    // copies, so the case's bounds stay as written.
    f32 score(const Bounds& b, coord2d* out) {
        coord3d aim = b.aim;
        f32 xb[2] = {b.xmin, b.xmax};
        f32 yb[2] = {b.ymin, b.ymax};
        return chrpropScoreAutoAimTarget(&props_[0], &aim, xb, yb, out);
    }
    // The on-screen list, farthest first; each armed with the bounds given.
    void onScreen(std::vector<std::pair<s32, Bounds>> list) {
        PropRecord** at = g_OnScreenPropList;
        for (auto& [i, b] : list) {
            *at++ = &props_[i];
            // Appended, not replaced: a second list in one test needs a fresh Fake first, or the
            // old bounds of the same prop would be found before the new ones.
            f.bounds.push_back({&props_[i], b});
        }
        *at = nullptr;
        // Points at the null terminator, one past the nearest prop; for an empty list that is the
        // start of the array.
        g_LastOnScreenProp = at;
    }
    PropRecord me_{};
    PropRecord props_[3]{};
    ChrRecord chrs_[3]{};
};

// Bands on the 320 x 240 view: rows 42 to 198, columns 80 to 240, centre 160.
TEST_F(AutoAimTest, ScoreBands) {
    struct Case {
        const char* name;
        Bounds b;
        f32 score;
        coord2d out; // when not rejected
    };
    // Two cases traced: the span 100 to 120 has its middle at 110, and a tolerance of 30 reaches
    // just 140, short of 160. An aim height of 230 is row 10, which is raised to the band's first
    // row, 42.
    const Case cases[] = {
        {"covers the centre", {{{160, 120, -500}}, 150, 170, 60, 180}, 1.0f, {{160, 120}}},
        {"ends above the top band", {{{160, 230, -500}}, 150, 170, 210, 260}, -2.0f, {}},
        {"starts below the bottom band", {{{160, 10, -500}}, 150, 170, -20, 30}, -2.0f, {}},
        // span 130..150: tolerance 30 around its middle 140 reaches the centre; 10 short of it
        {"left of the centre", {{{140, 120, -500}}, 130, 150, 60, 180}, 1.0f - 10.0f / 30.0f, {{140, 120}}},
        {"right of the centre", {{{180, 120, -500}}, 170, 190, 60, 180}, 1.0f - 10.0f / 30.0f, {{180, 120}}},
        {"beyond the tolerance", {{{110, 120, -500}}, 100, 120, 60, 180}, -2.0f, {}},
        {"outside the middle half", {{{40, 120, -500}}, 20, 60, 60, 180}, -2.0f, {}},
        {"aim point outside the middle half", {{{250, 120, -500}}, 100, 260, 60, 180}, -2.0f, {}},
        {"aim row clamped to the band", {{{160, 230, -500}}, 150, 170, 0, 235}, 1.0f, {{160, 42}}},
        {"span rounded outward", {{{150, 120, -500}}, 140.5f, 159.2f, 60, 180}, 1.0f, {{150, 120}}},
    };
    for (const Case& c : cases) {
        coord2d out = {{-1, -1}};
        EXPECT_FLOAT_EQ(score(c.b, &out), c.score) << c.name;
        // A rejected target has no aim position to compare, so its output is left unchecked.
        if (c.score > -2.0f) {
            EXPECT_EQ(out.x, c.out.x) << c.name;
            EXPECT_EQ(out.y, c.out.y) << c.name;
        }
    }
}

TEST_F(AutoAimTest, ToleranceFollowsTheDifficultyWithOnePlayerOnly) {
    // Span 130..150 misses the centre by 10; its middle lies 20 from it, the plain tolerance 30.
    const Bounds b = {{{140, 120, -500}}, 130, 150, 60, 180};
    struct Case {
        f32 difficulty;
        s32 players;
        f32 score;
    };
    // The tolerance of 30 becomes 45 at 1.5 and 22.5 at 0.75, both still reaching the 20 pixels to
    // the centre. At 0.2 it is 6 and the target is lost, so the two-player case would fail if it
    // were scaled.
    const Case cases[] = {
        {1.5f, 1, 1.0f - 10.0f / 45.0f},
        {kPal ? 0.2f : 0.75f, 1, kPal ? -2.0f : 1.0f - 10.0f / 22.5f}, // difficulty 2
        {0.2f, 2, 1.0f - 10.0f / 30.0f},                               // two players: not scaled
    };
    for (const Case& c : cases) {
        difficulty = c.difficulty;
        f.players = c.players;
        coord2d out;
        EXPECT_FLOAT_EQ(score(b, &out), c.score) << c.difficulty << " " << c.players;
    }
}

TEST_F(AutoAimTest, LineOfSightWithThePlayerOutOfTheWay) {
    const Bounds b = {{{160, 120, -500}}, 150, 170, 60, 180};
    struct Case {
        bool clear, endsOnTarget;
        f32 score;
    };
    for (const Case& c : {Case{true, true, 1.0f}, Case{false, true, -2.0f}, Case{true, false, -2.0f}}) {
        f.calls.clear();
        f.lineClear = c.clear;
        f.lineEndsOnTarget = c.endsOnTarget;
        coord2d out;
        EXPECT_EQ(score(b, &out), c.score);
        // The second "moving" call is expected in the blocked cases too: the player's flags must
        // be restored whatever the line test says. Both 150s are the height from the ducking fake.
        EXPECT_EQ(f.calls, (std::vector<std::string>{"moving 0", "line 19 150 150 from mine", "moving 1"}));
    }
}

TEST_F(AutoAimTest, HorizontalOffNeedsTheCrosshairInTheSpanAndUpdatesOnlyTheVerticalTarget) {
    f.xOn = false;
    f.crossX = 200.0f;
    const Bounds b = {{{140, 90, -500}}, 130, 150, 60, 180};
    coord2d out = {{-1, -1}};
    EXPECT_EQ(score(b, &out), -2.0f) << "crosshair outside the span";
    // Inside the span, yet the score is still measured from the view's centre at 160, not from the
    // crosshair: 150 is 10 short, giving 2/3.
    f.crossX = 135.0f;
    EXPECT_FLOAT_EQ(score(b, &out), 1.0f - 10.0f / 30.0f);
    EXPECT_EQ(out.x, -1.0f) << "the column is not written";
    EXPECT_EQ(out.y, 150.0f);

    f.armed = {&props_[0]};
    onScreen({{0, b}});
    chrpropUpdateAutoaimTarget();
    ASSERT_EQ(f.ySet.size(), 1u);
    EXPECT_EQ(f.ySet[0].first, &props_[0]);
    // Aim height 90 is row 150, and the amount is the offset from the centre row as a fraction of
    // half the view: 150 / 120 - 1 = 0.25.
    EXPECT_FLOAT_EQ(f.ySet[0].second, 150.0f / 120.0f - 1.0f);
    EXPECT_TRUE(f.xSet.empty());
}

TEST_F(AutoAimTest, ChoiceOverTheOnScreenList) {
    const Bounds centre = {{{160, 120, -500}}, 150, 170, 60, 180};
    const Bounds off = {{{140, 60, -500}}, 130, 150, 60, 180}; // scores 2/3, aim row 180
    struct Case {
        const char* name;
        std::vector<std::pair<s32, Bounds>> list; // farthest first
        std::vector<s32> armed;
        s32 want; // -1: cleared
        f32 y, x;
        long lines; // candidates scored as far as the line test
    };
    // The line counts show where the search stops. A nearest target scoring 1 ends it after one
    // test, a 2/3 score lets it go on to the farther one, and an unarmed character is passed over
    // before any line is tested. For the target at column 140, row 180 the amounts are 140 / 160 -
    // 1 = -0.125 and 180 / 120 - 1 = 0.5.
    const Case cases[] = {
        {"the nearest covering the centre wins", {{0, centre}, {1, centre}}, {0, 1}, 1, 0.0f, 0.0f, 1},
        {"a better score farther away wins", {{0, centre}, {1, off}}, {0, 1}, 0, 0.0f, 0.0f, 2},
        {"an unarmed character is never a target", {{0, off}, {1, centre}}, {0}, 0, 0.5f, -0.125f, 1},
        {"nobody armed: both cleared", {{0, centre}}, {}, -1, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        // Clears the recorded updates, bounds and armed list of the previous case; the checks for
        // exactly one update depend on it.
        SetUp();
        for (s32 i : c.armed) {
            f.armed.push_back(&props_[i]);
        }
        onScreen(c.list);
        chrpropUpdateAutoaimTarget();
        PropRecord* want = c.want < 0 ? nullptr : &props_[c.want];
        ASSERT_EQ(f.ySet.size(), 1u) << c.name;
        ASSERT_EQ(f.xSet.size(), 1u) << c.name;
        EXPECT_EQ(f.ySet[0].first, want) << c.name;
        EXPECT_EQ(f.xSet[0].first, want) << c.name;
        EXPECT_FLOAT_EQ(f.ySet[0].second, c.y) << c.name;
        EXPECT_FLOAT_EQ(f.xSet[0].second, c.x) << c.name;
        // Counts just the line entries, as each line test is logged between two "moving" entries.
        EXPECT_EQ(std::count_if(f.calls.begin(), f.calls.end(),
                                [](const std::string& s) { return s.rfind("line", 0) == 0; }),
                  c.lines)
            << c.name;
    }
}

TEST_F(AutoAimTest, VerticalOffClearsBothTargets) {
    // The horizontal setting stays on and the target is armed and dead centre, so the vertical
    // setting alone causes the clear.
    f.yOn = false;
    f.armed = {&props_[0]};
    onScreen({{0, {{{160, 120, -500}}, 150, 170, 60, 180}}});
    chrpropUpdateAutoaimTarget();
    EXPECT_EQ(f.ySet, (std::vector<std::pair<PropRecord*, f32>>{{nullptr, 0.0f}}));
    EXPECT_EQ(f.xSet, (std::vector<std::pair<PropRecord*, f32>>{{nullptr, 0.0f}}));
    // Nothing was scored: the targets are cleared without a line test or a change to the player's
    // flags.
    EXPECT_TRUE(f.calls.empty());
}

} // namespace
