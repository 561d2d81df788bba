// The ammunition counters, the watch's counter and the sight as reference lists: each list is
// read back as a few tokens (placement and scale words, icon rectangles, the black boxes behind
// numbers, the sight's tags and colour), expected from the layout's hand-worked pixels. Shared
// by the JP and PAL programs, whose number rows differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/vi.h"
#include "font_builder.h"
#include "game/menu/text.h"
#include "game/player/gun_hud.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/tex/texpool.h"
#include "players.h"
#include "region.h"
#include "synth_front.h"

// An aspect of 0 stands for no native aspect, the state the fixture sets before a test and puts
// back after it.
void videoTestSetWindowAspect(float aspect);
int configSetValue(const char* key, double v);

namespace {

using Tokens = std::vector<std::string>;
// Bits of WeaponStats::BitFlags that the tests set and clear by hand: the first leaves an item
// without a counter, the second merges its reserve and both hands' magazines into one number.
constexpr u32 kNoCounter = 0x80000, kOneTotal = 0x400000;

// Formats with up to four numbers; a format that takes fewer ignores the zeros left over. Text
// past 95 characters would be cut off.
std::string fmt(const char* f, long a, long b = 0, long c = 0, long d = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

// The tokens of a list: what the counters and the sight decide, not the text's glyphs. An image
// is its colour and the rectangle that follows it ("image RRGGBBAA rect xl,yl-xh,yh" in 10.2
// units); a black box behind text is in pixels.
Tokens tokens(const Gfx_le* from, const Gfx_le* to) {
    Tokens t;
    // The latest 0xFB colour command not yet matched to a rectangle, or null.
    const Gfx_le* colour = nullptr;
    for (const Gfx_le* g = from; g < to; g++) {
        const u32 w0 = g->w0, w1 = g->w1;
        // The top byte of w0 is the command; the cases below pick their fields out of the
        // remaining bits.
        switch (w0 >> 24) {
        case 0x3A:
            t.push_back(fmt("4:3 %ld", w1));
            break;
        // The scale is in 256ths and the anchor in quarter pixels. An x of 320 is stored as 1280
        // in the upper half of w1, so shifting by 18 drops the lower half and divides by 4 in one
        // step.
        case 0x46:
            t.push_back(fmt("scale %ld at %ld,%ld", w0 & 0xFFFF, w1 >> 18, (w1 & 0xFFFF) / 4));
            break;
        case 0xC0:
            // The sight's two tags are told apart by w1. Other no-ops still give a token, so a
            // stray one would break an exact comparison.
            t.push_back(w1 == 0x51465848 ? "sight in" : w1 == 0x51465845 ? "sight out" : "noop");
            break;
        case 0xE4:
        case 0xE5:
            // A rectangle counts as an image when it comes at most three commands after its
            // colour. Other rectangles, such as those of glyphs, give no token.
            if (colour && g - colour <= 3) {
                // w1 holds the upper left corner and w0 the lower right, each as two 12-bit
                // fields, so w1 is printed first.
                t.push_back(fmt("image %08lx ", colour->w1) + fmt("rect %ld,%ld-%ld,%ld", (w1 >> 12 & 0xFFF),
                                                                  (w1 & 0xFFF), (w0 >> 12 & 0xFFF),
                                                                  (w0 & 0xFFF)));
                // Each colour is used up by one rectangle; the next image needs a colour command
                // of its own.
                colour = nullptr;
            }
            break;
        case 0xF6:
            // The shifts by 14 and 2 also drop the two fraction bits, which is why boxes come out
            // in whole pixels while images stay in quarters.
            t.push_back(fmt("box %ld,%ld-%ld,%ld", (w1 >> 14 & 0x3FF), (w1 >> 2 & 0x3FF), (w0 >> 14 & 0x3FF),
                            (w0 >> 2 & 0x3FF)));
            break;
        case 0xFB:
            colour = g;
            break;
        default:
            break;
        }
    }
    return t;
}

// A 16 x 12 icon centred at (x, y), in 10.2 units.
std::string icon(s32 x, s32 y) {
    // For example icon(261, 220) gives "rect 1012,856-1076,904", since 253 * 4 = 1012 and 226 * 4
    // = 904.
    return fmt("image ffffffff rect %ld,%ld-%ld,%ld", (x - 8) * 4, (y - 6) * 4, (x + 8) * 4, (y + 6) * 4);
}

// Fixture that swaps the game's global font, image table and sight image for small made ones, and
// puts one player with empty hands in a 320 x 240 view. Tests set up hands with hold(), then read
// the drawn list through counters() or sight(). Item statistics, options and image pointers are
// shared with other tests, so TearDown must put them back.
class Hud : public ::testing::Test {
  protected:
    tst::LoadedFont font_{bytes(1)};
    u8 table_[GLOBAL_IMAGE_TABLE_BYTES] = {};
    // Taken while the fixture is constructed, which gtest does before SetUp replaces the globals.
    u8* savedTable_ = pGlobalimagetable;
    sImageTableEntry* savedCross_ = crosshairimage;
    // The 32 x 32 size is what gives the sight its half height of 16 in the expected rectangles.
    sImageTableEntry cross_{0, 32, 32, 1, 0, 0, 0, 0, 0};
    std::vector<WeaponStats> saved_;
    // Every draw starts again at the front of this buffer, so a list has to be turned into tokens
    // before the next one is drawn.
    Gfx_le list_[600] = {};

    static std::vector<u8> bytes(int which) {
        const std::string rom = tst::synthFontBytes(which);
        return std::vector<u8>(rom.begin(), rom.end());
    }
    void SetUp() override {
        // Some tests change flags and ammunition types in the live table, so each entry is copied
        // first, in index order.
        for (s32 i = 0; i < ITEM_IDS_MAX; i++) {
            saved_.push_back(*get_ptr_item_statistics(i));
        }
        ptrFontZurichBold = font_.get();
        ptrFontZurichBoldChars = font_.chars();
        // The 9 mm icon (record 267) and the knife icon (record 270), 16 x 12 each.
        for (u32 record : {267u, 270u}) {
            // Records are 12 bytes apart, so record 267 starts at byte 3204 of the table.
            auto* e = reinterpret_cast<sImageTableEntry*>(table_ + record * 12);
            *e = sImageTableEntry{0, 16, 12, 1, 0, 0, 0, 0, 0};
        }
        pGlobalimagetable = table_;
        crosshairimage = &cross_;
        viSetXY(320, 240);
        usePlayers(1);
        videoTestSetWindowAspect(0.0f);
        configSetValue("Game.HudScale", 100);
    }
    // gtest runs this even when an ASSERT ends a test early, so the options a test changed don't
    // reach the next one.
    void TearDown() override {
        for (s32 i = 0; i < ITEM_IDS_MAX; i++) {
            *get_ptr_item_statistics(i) = saved_[i];
        }
        pGlobalimagetable = savedTable_;
        crosshairimage = savedCross_;
        // font_ dies with the fixture, so the globals must not keep pointing into it.
        ptrFontZurichBold = nullptr;
        ptrFontZurichBoldChars = nullptr;
        videoTestSetWindowAspect(0.0f);
        configSetValue("Game.HudScale", 100);
        configSetValue("Video.CrosshairHide", 0);
        configSetValue("Video.CrosshairPersistent", 0);
    }
    void usePlayers(s32 n) {
        // The tst:: is needed: without it this method would call itself.
        tst::usePlayers(n);
        for (s32 i = 0; i < n; i++) {
            player* p = g_playerPointers[i];
            // Each player gets the same full view, so in the tests with several players the
            // counters move because of the player count and number, not the view size.
            p->viewleft = 0, p->viewtop = 0, p->viewx = 320, p->viewy = 240;
            for (hand& h : p->hands) {
                h.weaponnum = ITEM_UNARMED;
            }
        }
    }
    static void hold(s32 h, s32 item, s32 magazine, s32 reserve) {
        player* p = g_CurrentPlayer;
        p->hands[h].weaponnum = item;
        p->hands[h].weapon_ammo_in_magazine = magazine;
        // The reserve belongs to the ammunition type, not the hand. When both hands hold the same
        // kind of item, the second call overwrites the reserve set by the first.
        p->ammoheldarr[get_ammo_type_for_weapon(item)] = reserve;
    }
    // The black box behind a number: its text measured in the HUD font, aligned at (x, y).
    std::string number(s32 value, s32 x, bool rightAligned, s32 y) {
        const std::string s = std::to_string(value) + "\n";
        s32 h = 0, w = 0;
        // Height comes back first, then width. The newline added above is part of the measured
        // string.
        textMeasure(&h, &w, s.c_str(), font_.chars(), font_.get(), 0);
        const s32 left = rightAligned ? x - w : x;
        // The box is centred on y with integer division, so an odd height puts its extra pixel
        // below: 11 high runs from y - 5 to y + 6.
        return fmt("box %ld,%ld-%ld,%ld", left, y - h / 2, left + w, y - h / 2 + h);
    }
    // The drawing call returns the position after its last command, which serves as the end of the
    // range to read.
    Tokens counters() { return tokens(list_, generate_ammo_total_microcode(list_)); }
    Tokens sight() { return tokens(list_, gunDrawSight(list_)); }
    // For a bottom of 240 the row is 222, or 212 in the PAL program.
    static s32 numbersRow(s32 bottom) { return bottom - (g_region.pal ? 28 : 18); }
};

TEST_F(Hud, CountersShowMagazineAndReserveBesideTheIcon) {
    const s32 row = numbersRow(240);
    // Right counter 59 in from the right edge (261), left counter 59 from the left; icons 20
    // above the bottom; the magazine ends at the icon's left side, the reserve starts at its right.
    struct Case {
        const char* what;
        s32 right, rmag, rres, left, lmag;
        // Order matters: the right hand's tokens come before the left's, and within a hand the
        // icon, the magazine, then the reserve. The icon is 8 to either side of its centre, hence
        // 253 and 269 around 261.
        Tokens want;
    } cases[] = {
        {"a pistol",
         ITEM_WPPK,
         7,
         50,
         ITEM_UNARMED,
         0,
         {icon(261, 220), number(7, 253, true, row), number(50, 269, false, row)}},
        {"no reserve: the magazine alone",
         ITEM_WPPK,
         7,
         0,
         ITEM_UNARMED,
         0,
         {icon(261, 220), number(7, 253, true, row)}},
        {"a pistol in each hand",
         ITEM_WPPK,
         7,
         50,
         ITEM_WPPK,
         3,
         {icon(261, 220), number(7, 253, true, row), number(50, 269, false, row), icon(59, 220),
          number(3, 51, true, row), number(50, 67, false, row)}},
        {"the fist counts nothing", ITEM_FIST, 0, 0, ITEM_UNARMED, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold(0, c.right, c.rmag, c.rres);
        // Both calls pass the same reserve, because two pistols share one entry and this call has
        // the last word.
        hold(1, c.left, c.lmag, c.rres);
        EXPECT_EQ(counters(), c.want);
    }
}

TEST_F(Hud, OneTotalItemsNoCounterItemsAndTheSwap) {
    const s32 row = numbersRow(240);
    get_ptr_item_statistics(ITEM_THROWKNIFE)->BitFlags |= kOneTotal;
    get_ptr_item_statistics(ITEM_THROWKNIFE)->AmmoType = AMMO_KNIFE;
    // Knives in both hands: one number, reserve and both hands' knives, right of the icon.
    hold(0, ITEM_THROWKNIFE, 1, 8);
    hold(1, ITEM_THROWKNIFE, 1, 8);
    EXPECT_EQ(counters(), (Tokens{icon(261, 220), number(10, 269, false, row)}))
        << "8 + 1 + 1: two digits, not one";
    hold(1, ITEM_UNARMED, 0, 0);
    // Cleared directly, since the unarmed hand's hold() doesn't address the knives. The total is
    // then the one knife in the right hand.
    g_CurrentPlayer->ammoheldarr[AMMO_KNIFE] = 0;
    EXPECT_EQ(counters(), (Tokens{icon(261, 220), number(1, 269, false, row)})) << "shown even at no reserve";
    // A token (no counter at all) in the right hand, a pistol in the left.
    get_ptr_item_statistics(ITEM_WPPK)->BitFlags |= kNoCounter;
    hold(0, ITEM_WPPK, 7, 50);
    // The left hand is still unarmed from above, so nothing at all may be drawn.
    EXPECT_EQ(counters(), Tokens{});
    get_ptr_item_statistics(ITEM_WPPK)->BitFlags &= ~kNoCounter;
    // During the swap of a weapon change that hand's counter goes.
    for (s32 state : {GUN_ANIM_STATE_SWITCH_SWAP, GUN_ANIM_STATE_SWITCH_HOLD}) {
        g_CurrentPlayer->hands[0].weapon_action_state = state;
        EXPECT_EQ(counters(), Tokens{}) << state;
    }
    g_CurrentPlayer->hands[0].weapon_action_state = GUN_ANIM_STATE_SWITCH_RAISE;
    // Icon, magazine and reserve are back once the new weapon is being raised.
    EXPECT_EQ(counters().size(), 3u);
}

TEST_F(Hud, EveryReasonMustClearBeforeTheCountersShow) {
    hold(0, ITEM_WPPK, 7, 50);
    gunSetGunAmmoVisible(1, 0);
    gunSetGunAmmoVisible(4, 0);
    // Each reason is a bit: 1 and 4 together make 5. Showing again clears just the bit named, so
    // the counters stay off until the value is 0.
    EXPECT_EQ(g_CurrentPlayer->gunammooff, 5);
    EXPECT_EQ(counters(), Tokens{});
    gunSetGunAmmoVisible(1, 1);
    EXPECT_EQ(counters(), Tokens{});
    gunSetGunAmmoVisible(4, 1);
    EXPECT_EQ(counters().size(), 3u);
    g_CurrentPlayer->mpmenuon = 1;
    EXPECT_EQ(counters(), Tokens{}) << "the player's menu is open";
}

TEST_F(Hud, PlacementAndScaleWordsBracketTheCounters) {
    const s32 row = numbersRow(240);
    hold(0, ITEM_WPPK, 7, 0);
    hold(1, ITEM_WPPK, 3, 0);
    const Tokens right = {icon(261, 220), number(7, 253, true, row)};
    const Tokens left = {icon(59, 220), number(3, 51, true, row)};
    // Joins token lists in order, so each case can wrap its placement and scale words around the
    // same two counters.
    auto join = [](std::initializer_list<Tokens> parts) {
        Tokens t;
        for (const Tokens& p : parts) {
            t.insert(t.end(), p.begin(), p.end());
        }
        return t;
    };
    // The icon and number pixels are the same in each case: placement and scale are separate
    // commands in the list and do not change the coordinates drawn. 75 % is 192 / 256, and 256 at
    // 0,0 ends a scaled part.
    struct Case {
        const char* what;
        f32 aspect;
        s32 scale;
        Tokens want;
    } cases[] = {
        {"4:3, full size", 1.3333f, 100, join({right, left})},
        {"wide: the 4:3 placement", 1.78f, 100, join({{"4:3 32"}, right, {"4:3 16"}, left, {"4:3 0"}})},
        // 150 % is 384 / 256; anchors at the view's bottom-right and bottom-left corners.
        {"scaled", 1.3333f, 150,
         join({{"scale 384 at 320,240"},
               right,
               {"scale 256 at 0,0"},
               {"scale 384 at 0,240"},
               left,
               {"scale 256 at 0,0"}})},
        {"wide and scaled", 1.78f, 75,
         join({{"4:3 32", "scale 192 at 320,240"},
               right,
               {"scale 256 at 0,0", "4:3 16", "scale 192 at 0,240"},
               left,
               {"scale 256 at 0,0", "4:3 0"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        videoTestSetWindowAspect(c.aspect);
        configSetValue("Game.HudScale", c.scale);
        EXPECT_EQ(counters(), c.want);
    }
}

TEST_F(Hud, MorePlayersMoveTheCountersInward) {
    struct Case {
        s32 players, current, rightX, leftX;
    } cases[] = {
        {2, 1, 261, 59}, {3, 0, 211, 59}, // even: 109 from the right
        {3, 1, 193, 43},                  // odd: 127 from the right, 43 from the left
        {4, 2, 211, 59}, {4, 3, 193, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, player " << c.current);
        usePlayers(c.players);
        // Must come before hold(), which writes to the current player.
        set_cur_player(c.current);
        hold(0, ITEM_WPPK, 7, 0);
        hold(1, ITEM_WPPK, 3, 0);
        const Tokens t = counters();
        // With no reserve each hand gives an icon and a magazine, so the left icon is the third
        // token. The ASSERT keeps the indexing below within the list.
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t[0], icon(c.rightX, 220));
        EXPECT_EQ(t[2], icon(c.leftX, 220));
    }
}

TEST_F(Hud, TheWatchCounterSitsOnTheWatchScreen) {
    const s32 row = g_region.pal ? 205 : 177;
    hold(0, ITEM_WPPK, 7, 50);
    // The left hand is loaded too, with a different magazine, to show that the watch draws the
    // right hand's counter alone.
    hold(1, ITEM_WPPK, 3, 50);
    EXPECT_EQ(tokens(list_, gunDrawWatchAmmoDisplay(list_)),
              (Tokens{icon(200, 180), number(7, 192, true, row), number(50, 208, false, row)}));
}

TEST_F(Hud, TheSightIsTaggedTintedAndSizedForTheAspect) {
    g_CurrentPlayer->crosshair_angle = {{160.0f, 120.0f}};
    struct Case {
        const char* what;
        f32 aspect;
        // In quarter pixels the centre is 640,480 and a half size of 16 is 64, giving 576 to 704.
        // Edges are cut to whole units: at 1.33 the left edge is 143.96 * 4 = 575.84, so 575.
        std::string rect; // white at alpha 110; half height 16, half width 16 x 1.3333334 / aspect
    } cases[] = {
        {"no native aspect", 0.0f, "image ffffff6e rect 576,416-704,544"},
        {"4:3", 1.33f, "image ffffff6e rect 575,416-704,544"},  // half width 16.04
        {"16:9", 1.78f, "image ffffff6e rect 592,416-687,544"}, // half width 11.985
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        videoTestSetWindowAspect(c.aspect);
        EXPECT_EQ(sight(), (Tokens{"sight in", c.rect, "sight out"}));
    }
}

TEST_F(Hud, TheSightHidesForAnyReasonButThePersistentOne) {
    g_CurrentPlayer->crosshair_angle = {{160.0f, 120.0f}};
    EXPECT_EQ(sight().size(), 3u);
    gunSetSightVisible(2, 0);
    EXPECT_EQ(sight(), Tokens{});
    configSetValue("Video.CrosshairPersistent", 1);
    EXPECT_EQ(sight().size(), 3u) << "the persistent option ignores reason 2";
    // Reason 1 hides the sight even with the persistent option on.
    gunSetSightVisible(1, 0);
    EXPECT_EQ(sight(), Tokens{});
    gunSetSightVisible(1, 1);
    gunSetSightVisible(2, 1);
    EXPECT_EQ(g_CurrentPlayer->gunsightmode, 0);
    // The persistent option is still on here, so this also shows that hiding wins over it.
    configSetValue("Video.CrosshairHide", 1);
    EXPECT_EQ(sight(), Tokens{});
    configSetValue("Video.CrosshairHide", 0);
    g_CurrentPlayer->mpmenuon = 1;
    EXPECT_EQ(sight(), Tokens{});
    g_CurrentPlayer->mpmenuon = 0;
    // Every other reason has been cleared by now, so the missing image alone must leave the list
    // empty, without even the sight's tags.
    crosshairimage = nullptr;
    EXPECT_EQ(sight(), Tokens{}) << "no image";
}

TEST_F(Hud, HudStringsAlignOnBothAxes) {
    s32 h = 0, w = 0;
    textMeasure(&h, &w, "AB", font_.chars(), font_.get(), 0);
    // With a width of 0 the horizontal alignments would give the same box and the cases below
    // would prove nothing.
    ASSERT_GT(w, 0);
    // On both axes 0 ends the text at the given point, 1 starts it there and 2 centres it.
    struct Case {
        s32 halign, valign;
        s32 left, top;
    } cases[] = {
        {1, 1, 100, 50},     {0, 1, 100 - w, 50},     {2, 1, 100 - w / 2, 50},
        {1, 0, 100, 50 - h}, {1, 2, 100, 50 - h / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.halign << " " << c.valign);
        Gfx_le* end = gunDrawHudString(list_, "AB", 100, c.halign, 50, c.valign, 1);
        const Tokens t = tokens(list_, end);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0], fmt("box %ld,%ld-%ld,%ld", c.left, c.top, c.left + w, c.top + h));
    }
    // Outlined text is grey on a black border, plain text green: the colours in the list.
    auto hasColour = [&](Gfx_le* end, u32 colour) {
        for (Gfx_le* g = list_; g < end; g++) {
            if (g->w0 >> 24 == 0xFA && g->w1 == colour) {
                return true;
            }
        }
        return false;
    };
    Gfx_le* end = gunDrawHudString(list_, "AB", 100, 1, 50, 1, 1);
    EXPECT_TRUE(hasColour(end, 0x646464FF));
    EXPECT_TRUE(hasColour(end, 0x000000FF));
    // This overwrites the outlined list from the front. The search stops at the new end, so
    // commands left over from the earlier draw can't be found by mistake.
    end = gunDrawHudString(list_, "AB", 100, 1, 50, 1, 0);
    EXPECT_TRUE(hasColour(end, 0x00FF00B0));
    EXPECT_FALSE(hasColour(end, 0x646464FF));
}

} // namespace
