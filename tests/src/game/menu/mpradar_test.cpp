// The radar's dots decoded from its list: placement by direction and distance, the colours
// by scenario, the cases that draw nothing, and where each player's radar sits in its view.
#include "game/menu/mpradar.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/player/cheat.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "players.h"

namespace {

// The defaulted comparison lets one EXPECT_EQ check place and colour together; the colour is an
// RGBA word with the alpha in its low byte.
struct Dot {
    s32 x, y;
    u32 colour;
    bool operator==(const Dot&) const = default;
};

void PrintTo(const Dot& d, std::ostream* os) {
    *os << "(" << d.x << ", " << d.y << ") " << std::hex << d.colour;
}

struct Drawn {
    std::vector<Dot> dots; // the 3 by 3 rectangles, by centre
    s32 shadows = 0;       // the 5 by 5 ones
    // Minus one marks a radar square that was not found in the list, since 0 is a real screen
    // position.
    s32 radarLeft = -1, radarTop = -1, radarRight = -1, radarBottom = -1;
    u32 radarColour = 0;
};

// Replays the list as far as the tests need it: the top byte of w0 picks the command, a colour
// command sets prim, and the rectangles after it take that colour. Other commands are passed over.
Drawn decode(const Gfx_le* begin, const Gfx_le* end) {
    Drawn d;
    u32 prim = 0;
    for (const Gfx_le* g = begin; g != end; g++) {
        const u32 w0 = static_cast<u32>(g->w0), w1 = static_cast<u32>(g->w1);
        // Corners are 12-bit fields in quarter pixels, x above y, the lower right in w0 and the
        // upper left in w1. A left edge at pixel 263 is stored as 1052, and 1052 / 4 gives 263
        // again.
        const s32 lrx = static_cast<s32>(w0 >> 12 & 0xFFF) / 4, lry = static_cast<s32>(w0 & 0xFFF) / 4;
        const s32 ulx = static_cast<s32>(w1 >> 12 & 0xFFF) / 4, uly = static_cast<s32>(w1 & 0xFFF) / 4;
        switch (w0 >> 24) {
        case 0xFA:
            prim = w1;
            break;
        case 0xE4:
            d.radarLeft = ulx, d.radarTop = uly, d.radarRight = lrx, d.radarBottom = lry;
            d.radarColour = prim;
            break;
        case 0xF6:
            // Both corners belong to the rectangle, so a difference of 4 is a shadow 5 pixels wide
            // and a difference of 2 a dot 3 pixels wide. Other sizes fail the expectations below.
            if (lrx - ulx == 4) {
                EXPECT_EQ(prim, 0x00000040u) << "shadow colour";
                d.shadows++;
            } else {
                EXPECT_EQ(lrx - ulx, 2);
                EXPECT_EQ(lry - uly, 2);
                d.dots.push_back({ulx + 1, uly + 1, prim});
            }
            break;
        default:
            break;
        }
    }
    return d;
}

class Radar : public ::testing::Test {
  protected:
    // The players' prop pointers lead into this array, so a test moves a player by writing its
    // entry here.
    PropRecord props_[4] = {};
    std::vector<Gfx_le> list_ = std::vector<Gfx_le>(400);

    void SetUp() override {
        viSetXY(320, 240);
        viSetViewSize(320, 240);
        viSetViewPosition(0, 0);
        scenario = 0;
        players(2);
    }
    void TearDown() override {
        scenario = 0;
        g_CheatPlayerActive[CHEAT_NO_RADAR_MP] = 0;
        tst::usePlayers(1);
    }
    // Puts the players on one spot away from the origin, so a dot placed by absolute position
    // instead of by the offset from the viewer would be noticed.
    void players(s32 n) {
        tst::usePlayers(n);
        for (s32 i = 0; i < n; i++) {
            g_playerPointers[i]->prop = &props_[i];
            props_[i].pos = {100.0f, 0.0f, -50.0f};
            g_playerPlayerData[i].have_token_or_zorvicgun = 0;
        }
    }
    // The returned end pointer bounds the decoding, so what an earlier draw left further on in
    // list_ is not read.
    Drawn draw() {
        Gfx_le* end = display_red_blue_on_radar(list_.data());
        return decode(list_.data(), end);
    }
};

// At 250 units a pixel, 2,000 units are 8 pixels: from row 26 up to 18. The distance stops at 16
// pixels, so 4,000 and 90,000 units both end on row 10, where the alpha is 0x60 instead of 0xA0.
TEST_F(Radar, DotsSitByDirectionAndDistance) {
    // The radar's centre in a two-player view 320 wide: (279, 26).
    const struct {
        const char* what;
        f32 theta, dx, dy, dz;
        Dot dot;
    } cases[] = {
        {"2,000 units ahead, facing 0: 8 pixels up in full colour", 0, 0, 0, 2000, {279, 18, 0xFFFF00A0}},
        {"4,000 units: on the edge, dimmer", 0, 0, 0, 4000, {279, 10, 0xFFFF0060}},
        {"far beyond: still on the edge", 0, 0, 0, 90000, {279, 10, 0xFFFF0060}},
        {"2,000 along x, facing 0: 8 pixels left", 0, 2000, 0, 0, {271, 26, 0xFFFF00A0}},
        {"2,000 along x, facing 90: 8 pixels down", 90, 2000, 0, 0, {279, 34, 0xFFFF00A0}},
        {"1,000 behind: 4 pixels down", 0, 0, 0, -1000, {279, 30, 0xFFFF00A0}},
        {"the same spot: the centre", 0, 0, 0, 0, {279, 26, 0xFFFF00A0}},
        {"height does not count", 0, 0, 5000, 2000, {279, 18, 0xFFFF00A0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_playerPointers[0]->vv_theta = c.theta;
        props_[1].pos = {100.0f + c.dx, c.dy, -50.0f + c.dz};
        const Drawn d = draw();
        ASSERT_EQ(d.dots.size(), 2u);
        EXPECT_EQ(d.dots[0], (Dot{279, 26, 0xFFFFFFA0})) << "own dot, white";
        EXPECT_EQ(d.dots[1], c.dot);
        EXPECT_EQ(d.shadows, 2);
        EXPECT_EQ(d.radarColour, 0x000000A0u);
        // The square reaches 16 pixels from the centre to each side: 279 - 16 = 263 and 26 - 16 =
        // 10.
        EXPECT_EQ(d.radarLeft, 263);
        EXPECT_EQ(d.radarTop, 10);
        EXPECT_EQ(d.radarRight, 295);
        EXPECT_EQ(d.radarBottom, 42);
    }
}

TEST_F(Radar, ColouredScenariosPaintEachPlayerByItsOwnValue) {
    players(3);
    props_[1].pos = {100.0f, 0.0f, 1950.0f}; // 2,000 ahead
    props_[2].pos = {100.0f, 0.0f, 3950.0f}; // on the edge
    // In scenarios 0, 1 and 4 the tokens change no colour. In the others a 0 paints red and a 1
    // blue, paler for the viewer. On the edge only the alpha drops: 0xA0 to 0x60 for red, 0xFF to
    // 0xB0 for blue.
    const struct {
        s32 scenario;
        u8 tokens[3];
        u32 own, one, two;
    } cases[] = {
        {0, {1, 1, 1}, 0xFFFFFFA0, 0xFFFF00A0, 0xFFFF0060},
        {1, {0, 1, 0}, 0xFFFFFFA0, 0xFFFF00A0, 0xFFFF0060},
        {4, {0, 0, 1}, 0xFFFFFFA0, 0xFFFF00A0, 0xFFFF0060},
        {2, {0, 0, 0}, 0xFF7777FF, 0xFF0000A0, 0xFF000060},
        {3, {1, 0, 1}, 0x8888FFFF, 0xFF0000A0, 0x2828FFB0},
        {5, {0, 1, 0}, 0xFF7777FF, 0x2828FFFF, 0xFF000060},
        {6, {1, 1, 1}, 0x8888FFFF, 0x2828FFFF, 0x2828FFB0},
        {7, {0, 1, 1}, 0xFF7777FF, 0x2828FFFF, 0x2828FFB0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        scenario = c.scenario;
        for (s32 i = 0; i < 3; i++) {
            g_playerPlayerData[i].have_token_or_zorvicgun = c.tokens[i];
        }
        const Drawn d = draw();
        ASSERT_EQ(d.dots.size(), 3u);
        EXPECT_EQ(d.dots[0].colour, c.own);
        EXPECT_EQ(d.dots[1].colour, c.one);
        EXPECT_EQ(d.dots[2].colour, c.two);
    }
}

TEST_F(Radar, ADeadPlayerLosesItsDot) {
    players(3);
    g_playerPointers[1]->tolvdead = 1;
    const Drawn d = draw();
    ASSERT_EQ(d.dots.size(), 2u);
    // The shadow goes together with its dot, which leaves two of each.
    EXPECT_EQ(d.shadows, 2);
}

TEST_F(Radar, NothingIsDrawnWhenTheRadarHasNoPlace) {
    const struct {
        const char* what;
        void (*set)();
    } cases[] = {
        {"one player", [] { tst::usePlayers(1); }},
        {"the current player's overlay is open", [] { g_CurrentPlayer->mpmenuon = 1; }},
        {"the current player is dead", [] { g_CurrentPlayer->tolvdead = 1; }},
        {"the no-radar cheat", [] { g_CheatPlayerActive[CHEAT_NO_RADAR_MP] = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings back the second player after the one-player case; with the cheat cleared too, the
        // next case does not inherit those causes.
        players(2);
        g_CheatPlayerActive[CHEAT_NO_RADAR_MP] = 0;
        c.set();
        // Getting the same pointer back means that not one command was written, not even the
        // radar's square.
        EXPECT_EQ(display_red_blue_on_radar(list_.data()), list_.data());
    }
}

TEST_F(Radar, InThreeAndFourPlayerMatchesEvenPlayersSitFurtherRight) {
    // Each view 160 wide at its own left edge.
    for (s32 count : {2, 3, 4}) {
        players(count);
        for (s32 me = 0; me < count; me++) {
            SCOPED_TRACE(testing::Message() << count << " players, player " << me);
            // The radar is drawn for the current player, whose own dot comes first; hence dots[0]
            // is compared with this player's centre.
            set_cur_player(me);
            viSetViewSize(160, 120);
            viSetViewPosition(static_cast<s16>(me % 2 * 160), static_cast<s16>(me / 2 * 120));
            const Drawn d = draw();
            const s32 right = me % 2 * 160 + 160;
            // Player 0 of three has its right edge at 160 and its centre at 134, while player 0 of
            // two sits at 160 - 41 = 119.
            const s32 centre = count > 2 && me % 2 == 0 ? right - 26 : right - 41;
            ASSERT_FALSE(d.dots.empty());
            EXPECT_EQ(d.dots[0].x, centre);
            EXPECT_EQ(d.dots[0].y, me / 2 * 120 + 26);
            EXPECT_EQ(d.radarLeft, centre - 16);
            EXPECT_EQ(d.radarTop, me / 2 * 120 + 10);
        }
    }
}

} // namespace
