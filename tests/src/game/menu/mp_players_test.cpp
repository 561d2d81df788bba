// The multiplayer per-player pages: the character rows the accessors read, the strip's fade,
// its scroll steps under the stick and the buttons, confirmations (no two players on one
// character, the zoom and its shrinking back), how many characters may be chosen, handicaps
// and the control styles with two to four players and controllers.
#include "solo_pages_kit.h"

#include "game/menu/mp_players.h"
#include "game/menu/mp_setup.h"

namespace {

// Drives the pages by writing presses and stick positions straight into g_ContData[0] and calling
// a page's interface function once per frame. The defaults are two players, four controllers and
// eight selectable characters; a test that needs others sets them after SetUp.
class MpPlayers : public solokit::Pages {
  protected:
    void SetUp() override {
        Pages::SetUp();
        mpSetupSetBootValues();
        mpPlayersSetBootValues();
        gamemode = GAMEMODE_MULTI;
        controllers(4);
        selected_num_players = 2;
        num_chars_selectable_mp = 8;
        release();
    }
    void TearDown() override {
        release();
        Pages::TearDown();
    }
    // One bit for each controller, from the lowest up: three controllers give (1 << 3) - 1 = 7.
    static void controllers(s32 n) { g_ConnectedControllers = static_cast<u8>((1u << n) - 1); }
    // Player p's presses and stick x this frame.
    static void pad(s32 p, u16 pressed, s8 sx = 0) {
        // Both values are replaced on each call, so a button press given without a stick value
        // also centres that player's stick.
        g_ContData[0].buttonspressed[p] = pressed;
        // The stick goes into every sample, so the result does not depend on which one the page
        // reads.
        for (auto& s : g_ContData[0].samples) {
            s.pads[p].stick_x = sx;
        }
    }
    static void release() {
        for (s32 p = 0; p < 4; p++) {
            pad(p, 0, 0);
        }
    }
    // Presses last one frame and must be set again for the next, while the stick stays where pad
    // left it until pad or release changes it.
    static void frame(void (*iface)(void)) {
        iface();
        for (s32 p = 0; p < 4; p++) {
            g_ContData[0].buttonspressed[p] = 0;
        }
    }
};

TEST_F(MpPlayers, AccessorsReadTheCharacterRows) {
    player_char[0] = 9;
    player_char[1] = -1;
    // 39 and 63 lie past the eight characters selectable here: the accessors look up the row
    // without checking that limit.
    player_char[2] = 39;
    player_char[3] = 63;
    EXPECT_EQ(get_player_mp_char_body(0), 13);
    EXPECT_EQ(get_player_mp_char_head(0), 78);
    EXPECT_EQ(get_player_mp_char_height(0), 1.199f);
    EXPECT_EQ(get_player_mp_char_gender(1), 0) << "no character: the row of its own number";
    EXPECT_EQ(get_player_mp_char_body(1), 16);
    EXPECT_EQ(get_player_mp_char_head(2), 50);
    EXPECT_EQ(get_player_mp_char_gender(2), 0);
    EXPECT_EQ(get_player_mp_char_body(3), 5);
    EXPECT_EQ(get_player_mp_char_head(3), 73);
    EXPECT_EQ(get_player_mp_char_height(3), 1.0446f);
    EXPECT_EQ(mp_chr_setup[34].text_preset, 197);
    EXPECT_EQ(mp_chr_setup[63].text_preset, 226);
    // Handicaps: each step of rows 1-9 a factor of 1.3.
    for (s32 h = 1; h < 9; h++) {
        // Compares each row with the next, so h stops at 8 to stay within rows 1 to 9. The
        // modifier shrinks as the row number grows; rows 0 and 10 are outside this pattern.
        EXPECT_NEAR(MP_handicap_table[h].damage_modifier / MP_handicap_table[h + 1].damage_modifier, 1.3f,
                    1e-5f)
            << h;
    }
    player_handicap[1] = 10;
    EXPECT_EQ(get_player_mp_handicap(1), 0.1f);
    EXPECT_EQ(get_player_mp_handicap(0), 1.0f);
    controlstyle_player[2] = 6;
    EXPECT_EQ(get_player_control_style(2), 6u);
    // There is no player 5; the accessor answers 0 for such a number.
    EXPECT_EQ(get_player_control_style(5), 0u);
}

TEST_F(MpPlayers, PortraitFade) {
    struct Case {
        s32 x, want;
    } cases[] = {
        {51, 0},    {52, 21},   {60, 69},   {90, 249}, {91, 255}, {200, 255},
        {334, 255}, {335, 249}, {336, 243}, {373, 21}, {374, 0},  {400, 0},
    };
    for (const Case& c : cases) {
        // The wanted values follow 15 + 6 times the distance to the nearer edge, capped at 255,
        // and 0 on or outside the edges. At x = 60 that is 15 + 6 * 9 = 69, and at 336 it is 15 +
        // 6 * 38 = 243.
        EXPECT_EQ(frontCalculateCharacterImageAlpha(c.x, 51, 374), c.want) << c.x;
    }
}

TEST_F(MpPlayers, StripScrollSteps) {
    init_menu0f_mpcharsel();
    player_char[0] = 0;
    // Highlight and anchor on the same character mean the strip is at rest.
    mp_char_cur_select_player[0] = mp_char_prev_select_player[0] = 3;
    pad(0, 0, 0);
    frame(interface_menu0F_mpcharsel);
    // The stick right from rest: the highlight moves at once and the strip follows, 12 a frame.
    std::vector<std::pair<s32, s32>> seen; // anchor, offset
    for (s32 i = 0; i < 7; i++) {
        pad(0, 0, 80);
        frame(interface_menu0F_mpcharsel);
        seen.push_back({mp_char_prev_select_player[0], mp_char_select_scroll_offset[0]});
    }
    EXPECT_EQ(mp_char_cur_select_player[0], 4) << "a held stick moves once";
    // The first frame already shows 24, then 12 more come each frame up to 72. On the sixth frame
    // the anchor takes over the highlight's 4 and the offset returns to 0; the seventh shows that
    // it stays there.
    EXPECT_EQ(seen, (std::vector<std::pair<s32, s32>>{
                        {3, 24}, {3, 36}, {3, 48}, {3, 60}, {3, 72}, {4, 0}, {4, 0}}));
    // Back to the middle and left: the anchor drops at once, the offset falls from 72.
    pad(0, 0, 0);
    frame(interface_menu0F_mpcharsel);
    seen.clear();
    for (s32 i = 0; i < 6; i++) {
        pad(0, 0, -80);
        frame(interface_menu0F_mpcharsel);
        seen.push_back({mp_char_prev_select_player[0], mp_char_select_scroll_offset[0]});
    }
    EXPECT_EQ(mp_char_cur_select_player[0], 3);
    // Going left, the anchor is 3 from the first frame, so the offset counts down to 0 and no
    // change of anchor is needed at the end.
    EXPECT_EQ(seen, (std::vector<std::pair<s32, s32>>{{3, 60}, {3, 48}, {3, 36}, {3, 24}, {3, 12}, {3, 0}}));
    // Buttons move at once, even while the strip still moves.
    release();
    pad(0, CONT_RIGHT);
    frame(interface_menu0F_mpcharsel);
    // CONT_F steps right just as CONT_RIGHT does.
    pad(0, CONT_F);
    frame(interface_menu0F_mpcharsel);
    EXPECT_EQ(mp_char_cur_select_player[0], 5);
    // The highlight is two characters ahead, but the strip is still on its way from 3 to 4.
    EXPECT_EQ(mp_char_prev_select_player[0], 3);
    EXPECT_EQ(mp_char_select_scroll_offset[0], 24);
    // Not past the last selectable character, nor below 0.
    for (s32 i = 0; i < 5; i++) {
        // From 5 only two of the five presses count, since the last of eight characters is number
        // 7. The nine presses to the left likewise run out at 0.
        pad(0, CONT_RIGHT);
        frame(interface_menu0F_mpcharsel);
    }
    EXPECT_EQ(mp_char_cur_select_player[0], 7);
    for (s32 i = 0; i < 9; i++) {
        pad(0, CONT_C);
        frame(interface_menu0F_mpcharsel);
    }
    EXPECT_EQ(mp_char_cur_select_player[0], 0);
}

TEST_F(MpPlayers, ConfirmationsAndTheZoom) {
    player_char[0] = 2;
    player_char[1] = 3;
    // The players' characters are set before this call because it places the highlights on them.
    init_menu0f_mpcharsel();
    pad(0, CONT_A);
    frame(interface_menu0F_mpcharsel);
    EXPECT_EQ(player_has_selected_char[0], 1);
    EXPECT_EQ(size_mp_select_image_player[0], 1);
    EXPECT_TRUE(get_players_who_have_selected_mp_char(2));
    // Player 1 moves onto the taken character: A does nothing there.
    pad(1, CONT_LEFT);
    frame(interface_menu0F_mpcharsel);
    pad(1, CONT_START);
    frame(interface_menu0F_mpcharsel);
    EXPECT_EQ(player_has_selected_char[1], 0);
    // Moving changes only the highlight; player_char is written by a confirmation, so the refused
    // one leaves 3 in place.
    EXPECT_EQ(player_char[1], 3);
    // Player 0's zoom grows to 11 one a frame; B takes the confirmation back, and the zoom shrinks
    // over 11 frames before player 0's input is taken again.
    for (s32 i = 0; i < 20; i++) {
        // The zoom is already 1 and needs ten frames to reach 11; the other ten show that it stops
        // there.
        frame(interface_menu0F_mpcharsel);
    }
    EXPECT_EQ(size_mp_select_image_player[0], 11);
    pad(0, CONT_B);
    frame(interface_menu0F_mpcharsel);
    EXPECT_EQ(player_has_selected_char[0], 0);
    for (s32 i = 0; i < 11; i++) {
        // Pressed anew in each shrinking frame, because frame clears the press. The last of them
        // brings the zoom to 0 and is still ignored.
        pad(0, CONT_RIGHT);
        frame(interface_menu0F_mpcharsel);
    }
    EXPECT_EQ(size_mp_select_image_player[0], 0);
    EXPECT_EQ(mp_char_cur_select_player[0], 2) << "no input while shrinking";
    pad(0, CONT_RIGHT);
    frame(interface_menu0F_mpcharsel);
    EXPECT_EQ(mp_char_cur_select_player[0], 3);
    // Both confirm (player 1 on the free 2); the set-up page returns on the frame both are fully
    // zoomed, player 0's zoom growing only once its strip has come to rest on 3.
    pad(0, CONT_A);
    // CONT_G confirms as CONT_A does. Player 1's highlight has stood on 2 since the refused
    // attempt, and player 0 has since given that character up.
    pad(1, CONT_G);
    frame(interface_menu0F_mpcharsel);
    EXPECT_EQ(player_char[1], 2);
    // Counts the confirming frame above. The limit of 40 ends the loop if the page does not
    // return.
    s32 frames = 1;
    while (maybe_prev_menu == MENU_INVALID && frames < 40) {
        // While the page has not returned, both zooms must not be full together; this ties the
        // return to the very frame in which the second one reaches 11.
        EXPECT_FALSE(size_mp_select_image_player[0] == 11 && size_mp_select_image_player[1] == 11);
        frame(interface_menu0F_mpcharsel);
        frames++;
    }
    EXPECT_EQ(maybe_prev_menu, MENU_MP_OPTIONS);
    EXPECT_EQ(size_mp_select_image_player[0], 11);
    EXPECT_EQ(size_mp_select_image_player[1], 11);
    EXPECT_GT(frames, 10) << "the zoom takes ten frames after the confirmation";
}

TEST_F(MpPlayers, HowManyCharactersMayBeChosen) {
    struct Case {
        const char* name;
        s32 before, part17Status;
        s32 want;
        // A character past the new limit is replaced by the lowest number the other player does
        // not hold. With 8 selectable, 12 and 40 become 0 and 1; with 33, 12 stays and player 1
        // gets 0.
        s32 charsBefore[2], wantChars[2];
    } cases[] = {
        {"the story characters", 8, STAGESTATUS_UNLOCKED, 8, {12, 40}, {0, 1}},
        {"part 17 completed: only characters past 32 move", 8, STAGESTATUS_COMPLETED, 33, {12, 40}, {12, 0}},
        {"... counted again on every visit", 33, STAGESTATUS_NOTCOMPLETED, 8, {5, 20}, {5, 0}},
        {"all unlocked stays", 64, STAGESTATUS_LOCKED, 64, {12, 40}, {12, 40}},
    };
    for (const Case& c : cases) {
        // The count before the visit matters: 33 drops back to 8 once part 17 is no longer
        // completed, but 64 stays whatever the status.
        num_chars_selectable_mp = c.before;
        solokit::status[17][0] = c.part17Status;
        player_char[0] = c.charsBefore[0];
        player_char[1] = c.charsBefore[1];
        // Coming from a page every player left confirmed.
        player_has_selected_char[0] = player_has_selected_char[1] = 1;
        init_menu0f_mpcharsel();
        EXPECT_EQ(num_chars_selectable_mp, c.want) << c.name;
        EXPECT_EQ(player_char[0], c.wantChars[0]) << c.name;
        EXPECT_EQ(player_char[1], c.wantChars[1]) << c.name;
        EXPECT_EQ(mp_char_cur_select_player[1], c.wantChars[1]) << c.name;
    }
    unlock_all_mp_chars();
    EXPECT_EQ(num_chars_selectable_mp, 64);
}

TEST_F(MpPlayers, Handicaps) {
    init_menu10_mphandicap();
    // Each player starts one step from an end of the range 0 to 10, so the first press reaches it
    // and the next two must change nothing.
    player_handicap[0] = 1;
    player_handicap[1] = 9;
    for (s32 i = 0; i < 3; i++) {
        pad(0, CONT_LEFT);
        pad(1, CONT_RIGHT);
        frame(interface_menu10_mphandicap);
    }
    EXPECT_EQ(player_handicap[0], 0);
    EXPECT_EQ(player_handicap[1], 10);
    pad(0, CONT_A);
    frame(interface_menu10_mphandicap);
    pad(0, CONT_RIGHT);
    frame(interface_menu10_mphandicap);
    EXPECT_EQ(player_handicap[0], 0) << "a confirmed player's row stays";
    // START confirms too. Player 0 is already confirmed, so this completes the two selected
    // players and the page returns in the same frame.
    pad(1, CONT_START);
    frame(interface_menu10_mphandicap);
    EXPECT_EQ(maybe_prev_menu, MENU_MP_OPTIONS);
}

TEST_F(MpPlayers, ControlStyles) {
    struct Case {
        const char* name;
        s32 players, controllers;
        // Styles 0 to 3 use one controller and 4 to 7 use two. The second group is open only to
        // two players with four controllers. Player 0 leads: stepping from 3 to 4 lifts player 1
        // from 0 to 4, and stepping back to 3 drops player 1 to 0.
        s32 s0, s1;
        s32 player;
        u16 press;
        s32 want0, want1;
    } cases[] = {
        {"two on four: player 0 steps into the two-controller styles", 2, 4, 3, 0, 0, CONT_RIGHT, 4, 4},
        {"... and player 1 follows only from a one-controller style", 2, 4, 4, 5, 0, CONT_RIGHT, 5, 5},
        {"player 0 up to 7", 2, 4, 7, 4, 0, CONT_RIGHT, 7, 4},
        {"player 0 back to one controller takes player 1 with it", 2, 4, 4, 6, 0, CONT_LEFT, 3, 0},
        {"player 1 keeps a two-controller style while player 0 has one", 2, 4, 5, 4, 1, CONT_LEFT, 5, 4},
        {"player 1 steps down within them", 2, 4, 5, 6, 1, CONT_LEFT, 5, 5},
        {"player 1 cannot climb into them", 2, 4, 0, 3, 1, CONT_RIGHT, 0, 3},
        {"player 1 within them", 2, 4, 4, 4, 1, CONT_RIGHT, 4, 5},
        {"two on three controllers: one-controller styles only", 2, 3, 3, 1, 0, CONT_RIGHT, 3, 1},
        {"fewer controllers clear a two-controller style", 2, 2, 5, 6, 1, 0, 0, 0},
        {"three players step to 3", 3, 4, 2, 3, 0, CONT_RIGHT, 3, 3},
        {"nor past it", 3, 4, 3, 3, 1, CONT_RIGHT, 3, 3},
        {"not below 0", 4, 4, 0, 0, 0, CONT_LEFT, 0, 0},
        {"three players step down", 3, 3, 2, 1, 1, CONT_C, 2, 0},
    };
    for (const Case& c : cases) {
        selected_num_players = c.players;
        controllers(c.controllers);
        // Run for each case before the styles are set; the handicap page's start-up call also
        // serves the style page in these tests.
        init_menu10_mphandicap();
        controlstyle_player[0] = c.s0;
        controlstyle_player[1] = c.s1;
        pad(c.player, c.press);
        // One frame is enough even with no press: with two controllers, styles 5 and 6 both fall
        // to 0.
        frame(interface_menu11_mpcontrols);
        EXPECT_EQ(controlstyle_player[0], c.want0) << c.name;
        EXPECT_EQ(controlstyle_player[1], c.want1) << c.name;
    }
}

TEST_F(MpPlayers, StyleStickNeedsTheMiddle) {
    init_menu10_mphandicap();
    selected_num_players = 3;
    controlstyle_player[2] = 0;
    // The stick is already held over when the page starts, so these frames must not count as a
    // step.
    for (s32 i = 0; i < 3; i++) {
        pad(2, 0, 80);
        frame(interface_menu11_mpcontrols);
    }
    EXPECT_EQ(controlstyle_player[2], 0) << "the latch starts cleared";
    pad(2, 0, 0);
    // One frame in the middle arms the stick; the three held frames that follow then make a single
    // step, from 0 to 1.
    frame(interface_menu11_mpcontrols);
    for (s32 i = 0; i < 3; i++) {
        pad(2, 0, 80);
        frame(interface_menu11_mpcontrols);
    }
    EXPECT_EQ(controlstyle_player[2], 1);
}

} // namespace
