// The pad computation: stick dead zones, the pad's action mapping, the keyboard, wheel
// pulses, menu hold, the crouch latch and the dedicated use. The keyboard and the clock are
// the test's; the player is a record of the test kit.
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <cstring>

#include "base/config.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/menu_cursor.h"
#include "game/player/player.h"
#include "players.h"
#include "game/player/player_input.h"
#include "game/prop/propinteract.h"
#include "game/stage/frame_trace.h"
#include "input/input.h"
#include "input/input_testhooks.h"

// The game's use action, counted through the use button's observer (no target is there).
static int s_interactsSeen = 0;
static int interacts() {
    return s_interactsSeen;
}

namespace {

// Next weapon is A alone and previous weapon is A with Z, so checks on weapon changes mask with
// both bits to tell the two apart.
constexpr u16 kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000, kDUp = 0x0800, kR = 0x0010;
constexpr u16 kCUp = 0x0008, kCDown = 0x0004;

// Microseconds, moved by hand: polls without a change here happen at the same instant. SetUp does
// not put it back.
u64 s_now = 1000000;
u64 fakeClock() {
    return s_now;
}

// Replaces keyboard, mouse and clock by the test's own and starts each test in play mode with one
// standing player. Config values changed by a test are not restored by TearDown.
class Compute : public ::testing::Test {
  protected:
    void SetUp() override {
        inputTestSetClock(fakeClock);
        memset(keys, 0, sizeof keys);
        // The input code keeps this pointer and reads the array at each poll, which is why tests
        // just write to keys and why TearDown must withdraw it before the fixture goes.
        inputTestSetKeyboard(keys);
        inputTestSetMouseButtons(0);
        inputTestResetState();
        inputRebuildBinds();
        tst::usePlayers(1);
        pl = playerControl(0);
        ASSERT_NE(pl, nullptr);
        controlStyleApplyRequests(); // a style an earlier test asked for lands before the clear
        tst::clearInputFields(pl);
        controlStyleApplyRequests();
        pl->outside_watch_menu = 1;
        pl->crouchpos = CROUCH_STAND;
        current_menu = MENU_RUN_STAGE;
        frameTraceClose();
        frameTraceOpen();
        s_interactsSeen = 0;
        g_InteractObserver = [](PropRecord*) { s_interactsSeen++; };
    }
    void TearDown() override {
        g_InteractObserver = nullptr;
        inputTestSetKeyboard(nullptr);
        inputTestSetClock(nullptr);
        inputTestSetPointer(-1, -1, 0, 0);
    }
    // Each call advances the input state by one poll: press edges, wheel pulses and the crouch
    // latch all move on, so an extra call just to look changes the results that follow.
    u16 poll(int* sx = nullptr, int* sy = nullptr) {
        s8 x = 0;
        s8 y = 0;
        const u16 b = inputComputePad(0, &x, &y);
        if (sx) {
            *sx = x;
        }
        if (sy) {
            *sy = y;
        }
        return b;
    }
    u8 keys[SDL_NUM_SCANCODES];
    player* pl = nullptr;
};

TEST(PadStickAxis, DeadZonesAndConsoleFeel) {
    struct Case {
        int scheme, feel, v, dz, want;
    };
    // Scheme 0 cuts the dead zone off and stretches the rest to 80, dropping the fraction. Scheme
    // 1 with console feel ignores dz: raw values under 2500 give 0 and the others scale from zero,
    // so 2500 gives 2500 * 80 / 32767 = 6.1, hence 6. With feel 0 the same 2500 gives 0.
    const Case cases[] = {
        {0, 1, 7500, 7500, 0},     {0, 1, -7500, 7500, 0},    {0, 1, 32767, 7500, 80},
        {0, 1, -32768, 7500, -80}, {0, 1, 20000, 7500, 39},  // 12500 * 80 / 25267 = 39.6
        {0, 1, 100, 0, 0},         {0, 1, 31000, 40000, 28}, // dz cut to 30000: 1000 * 80 / 2767
        {0, 1, 5000, -5, 12},                                // dz cut to 0: 5000 * 80 / 32767 = 12.2
        {1, 1, 2499, 7500, 0},     {1, 1, 2500, 7500, 6},     {1, 1, -2500, 7500, -6},
        {1, 1, 32767, 7500, 80},   {1, 1, -32768, 7500, -80}, {1, 0, 2500, 7500, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(configSetValue("Input.ControlScheme", c.scheme), 1);
        ASSERT_EQ(configSetValue("Input.ConStickFeel", c.feel), 1);
        EXPECT_EQ(padStickAxis(c.v, c.dz), c.want) << c.scheme << " " << c.feel << " " << c.v << " " << c.dz;
    }
}

// The default layout written out by hand from the action table.
PadBinds defaultBinds() {
    // Zeroed first, so an action not listed below has no source. A mask may name several sources,
    // any one of which presses the action: Aim has the left trigger, bit 13, and the left
    // shoulder, bit 4.
    PadBinds b{};
    b.mask[ACT_FIRE] = 1u << 14;
    b.mask[ACT_AIM] = (1u << 13) | (1u << 4);
    b.mask[ACT_USE] = 1u << 0;
    b.mask[ACT_RELOAD] = 1u << 2;
    b.mask[ACT_CROUCH] = (1u << 6) | (1u << 7);
    b.mask[ACT_NEXTWEAPON] = 1u << 3;
    b.mask[ACT_PREVWEAPON] = 1u << 9; // dpup, so the case can press it
    b.mask[ACT_GADGET] = 1u << 1;
    b.mask[ACT_START] = 1u << 8;
    return b;
}

TEST(PadMapPure, SourcesContextsAndSouthpaw) {
    enum Ctx { PLAY, MENU, TANK };
    struct Case {
        const char* name;
        Ctx ctx;
        // The two are different bit sets: held has a bit per pad source, prev a bit per action of
        // the poll before, so y held with ACT_NEXTWEAPON in prev is no new press.
        u32 held, prev;
        // Buttons that reach the mapping from elsewhere; southpaw swaps these too, so an incoming
        // Z leaves as R.
        u16 in;
        bool own, southpaw, match;
        u16 want;
        bool useEdge, gadgetEdge, crouch;
    };
    const u32 a = 1u << 0, b = 1u << 1, x = 1u << 2, y = 1u << 3, ls = 1u << 4, lstick = 1u << 6,
              start = 1u << 8, dpup = 1u << 9, lt = 1u << 13, rt = 1u << 14;
    // A source can act twice. Dpup is the D-pad bit and also bound to previous weapon, so in play
    // it gives DUp with A and Z, in the tank DUp with A. Use is B on a pad with its own
    // controller, but on controller 0 it comes back as useEdge with no button.
    const Case cases[] = {
        {"fire trigger", PLAY, rt, 0, 0, false, false, false, kZ, false, false, false},
        {"aim trigger", PLAY, lt, 0, 0, false, false, false, kR, false, false, false},
        {"southpaw trigger", PLAY, lt, 0, 0, false, true, false, kZ, false, false, false},
        {"southpaw swaps incoming Z", PLAY, 0, 0, kZ, false, true, false, kR, false, false, false},
        {"southpaw leaves shoulder aim", PLAY, ls, 0, 0, false, true, false, kR, false, false, false},
        {"menu ignores shoulder aim", MENU, ls, 0, 0, false, false, false, 0, false, false, false},
        {"menu trigger still fires", MENU, rt, 0, 0, false, false, false, kZ, false, false, false},
        {"next weapon press", PLAY, y, 0, 0, false, false, false, kA, false, false, false},
        {"next weapon held", PLAY, y, 1u << ACT_NEXTWEAPON, 0, false, false, false, 0, false, false, false},
        {"prev weapon press (+dpup)", PLAY, dpup, 0, 0, false, false, false, kA | kZ | kDUp, false, false,
         false},
        {"use on own controller", PLAY, a, 0, 0, true, false, false, kB, false, false, false},
        {"use on controller 0", PLAY, a, 0, 0, false, false, false, 0, true, false, false},
        {"reload on own controller", PLAY, x, 0, 0, true, false, false, kB, false, false, false},
        {"gadget outside a match", PLAY, b, 0, 0, false, false, false, 0, false, true, false},
        {"gadget in a match", PLAY, b, 0, 0, true, false, true, 0, false, false, false},
        {"crouch", PLAY, lstick, 0, 0, false, false, false, 0, false, false, true},
        {"menu a and x", MENU, a | x, 0, 0, false, false, false, kA, false, false, false},
        {"menu b", MENU, b, 0, 0, false, false, false, kB, false, false, false},
        {"menu y", MENU, y, 0, 0, false, false, false, kB, false, false, false},
        {"tank next weapon", TANK, y, 0, 0, false, false, false, kA, false, false, false},
        {"tank shoulder aim", TANK, ls, 0, 0, false, false, false, kR, false, false, false},
        {"start always", MENU, start, 0, 0, false, false, false, kStart, false, false, false},
        {"dpad always", TANK, dpup, 0, 0, false, false, false, kDUp | kA, false, false, false},
    };
    const PadBinds binds = defaultBinds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadMapIn in{};
        in.held = c.held;
        in.prevActs = c.prev;
        in.buttons = c.in;
        in.play = c.ctx == PLAY;
        in.menu = c.ctx == MENU;
        in.tank = c.ctx == TANK;
        in.ownSlot = c.own;
        in.southpaw = c.southpaw;
        in.match = c.match;
        // All state goes in through the argument, previous actions included, so rows do not affect
        // each other.
        const PadMapOut out = padMapPure(binds, in);
        EXPECT_EQ(out.buttons, c.want);
        EXPECT_EQ(out.useEdge, c.useEdge);
        EXPECT_EQ(out.gadgetEdge, c.gadgetEdge);
        EXPECT_EQ(out.crouch, c.crouch);
    }
}

TEST_F(Compute, OpposedKeysResolveToBackAndTurnRight) {
    keys[SDL_SCANCODE_W] = keys[SDL_SCANCODE_S] = 1;
    keys[SDL_SCANCODE_LEFT] = keys[SDL_SCANCODE_RIGHT] = 1;
    int sx = 0;
    int sy = 0;
    current_menu = 5; // menu mode
    poll(&sx, &sy);
    // Both keys of each pair are down; full deflection is 80, so -80 is Back winning outright and
    // not a cancelled 0.
    EXPECT_EQ(sy, -80);
    EXPECT_EQ(sx, 80);

    // In play with 1.1 roles the same; with natural-look roles Forward and Back are C buttons.
    current_menu = MENU_RUN_STAGE;
    ASSERT_EQ(configSetValue("Input.NaturalPitch", 0), 1);
    poll(&sx, &sy);
    EXPECT_EQ(sy, -80);
    EXPECT_EQ(sx, 80);
    ASSERT_EQ(configSetValue("Input.NaturalPitch", 1), 1);
    const u16 b = poll(&sx, &sy);
    EXPECT_EQ(sy, 0);
    // Masked with both C bits, so this fails if Forward came through beside Back.
    EXPECT_EQ(b & (kCUp | kCDown), kCDown);
}

TEST_F(Compute, WheelStepSendsItsButtonsOnExactlyTwoPolls) {
    inputPostWheel(-1); // towards the user: next weapon
    EXPECT_EQ(poll() & (kA | kZ), kA);
    EXPECT_EQ(poll() & (kA | kZ), kA);
    EXPECT_EQ(poll() & (kA | kZ), 0);
    inputPostWheel(1); // away: previous weapon
    // This uses one of the step's two polls. The next wheel step drops the other, so the following
    // two polls show A without Z.
    EXPECT_EQ(poll() & (kA | kZ), kA | kZ);
    inputPostWheel(-1); // cancels what remains of the other direction
    EXPECT_EQ(poll() & (kA | kZ), kA);
    EXPECT_EQ(poll() & (kA | kZ), kA);
    EXPECT_EQ(poll() & (kA | kZ), 0);
    inputPostWheel(0);
    EXPECT_EQ(poll() & (kA | kZ), 0);
}

TEST_F(Compute, MenuTapStaysPressedFor70Milliseconds) {
    current_menu = 5;
    keys[SDL_SCANCODE_RETURN] = 1;
    // The hold is timed from the poll that sees the press, so the clock is set before it. At i =
    // 4, 66668 microseconds have passed, under 70000; at i = 5 it is 83335.
    s_now = 10000000;
    EXPECT_EQ(poll() & kStart, kStart);
    keys[SDL_SCANCODE_RETURN] = 0;
    // Four more polls at 60 Hz (16.7, 33.3, 50, 66.7 ms) still see it; the fifth (83.3) not.
    for (int i = 1; i <= 5; i++) {
        s_now = 10000000 + static_cast<u64>(i * 16667);
        EXPECT_EQ(poll() & kStart, i <= 4 ? kStart : 0) << i;
    }
    // Play mode holds nothing.
    current_menu = MENU_RUN_STAGE;
    keys[SDL_SCANCODE_RETURN] = 1;
    poll();
    keys[SDL_SCANCODE_RETURN] = 0;
    // One frame is well inside the 70 ms, so a Start still seen here would mean that play mode
    // holds it.
    s_now += 16667;
    EXPECT_EQ(poll() & kStart, 0);
}

TEST_F(Compute, AltReturnIsTheWindowsAndPressesNothingOfTheGame) {
    // Return is bound to Start; with either Alt held it switches fullscreen instead.
    for (const SDL_Scancode alt : {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}) {
        SCOPED_TRACE(alt);
        keys[alt] = 1;
        keys[SDL_SCANCODE_RETURN] = 1;
        EXPECT_EQ(poll() & kStart, 0);
        keys[alt] = 0;
        EXPECT_EQ(poll() & kStart, kStart); // Alt let go first: Return is Start again
        keys[SDL_SCANCODE_RETURN] = 0;
        s_now += 1000000;
        // A poll with nothing pressed, so the second Alt starts from a released Return.
        poll();
    }
}

TEST_F(Compute, CrouchToggleSquatsAndStands) {
    // The press edge flips the latch: the first press squats, the release leaves it, the second
    // press stands.
    ASSERT_EQ(configSetValue("Input.CrouchMode", 1), 1);
    keys[SDL_SCANCODE_LCTRL] = 1;
    poll();
    EXPECT_EQ(pl->crouchpos, CROUCH_SQUAT);
    keys[SDL_SCANCODE_LCTRL] = 0;
    poll();
    EXPECT_EQ(pl->crouchpos, CROUCH_SQUAT) << "released: the latch holds";
    keys[SDL_SCANCODE_LCTRL] = 1;
    poll();
    EXPECT_EQ(pl->crouchpos, CROUCH_STAND);

    // Hold mode follows the key; aiming while squatting adds CDown.
    ASSERT_EQ(configSetValue("Input.CrouchMode", 0), 1);
    keys[SDL_SCANCODE_LSHIFT] = 1; // Aim
    // Left Ctrl is still down from the second toggle press, so hold mode squats at this poll.
    const u16 b = poll();
    EXPECT_EQ(pl->crouchpos, CROUCH_SQUAT);
    EXPECT_EQ(b & kCDown, kCDown);
    keys[SDL_SCANCODE_LCTRL] = 0;
    poll();
    EXPECT_EQ(pl->crouchpos, CROUCH_STAND);
}

TEST_F(Compute, DedicatedUseInteractsOncePerPress) {
    keys[SDL_SCANCODE_E] = 1; // Cancel: the Use input in play
    const u16 b = poll();
    EXPECT_EQ(b & kB, 0) << "single player: no button";
    EXPECT_EQ(interacts(), 1);
    poll();
    EXPECT_EQ(interacts(), 1) << "held";
    keys[SDL_SCANCODE_E] = 0;
    // The release has to be seen by a poll, or the next press would not count as a new one.
    poll();
    keys[SDL_SCANCODE_E] = 1;
    poll();
    EXPECT_EQ(interacts(), 2);

    // Where the tank can be boarded the press sends B instead.
    keys[SDL_SCANCODE_E] = 0;
    poll();
    g_TolvCanEnterTank = 1;
    keys[SDL_SCANCODE_E] = 1;
    EXPECT_EQ(poll() & kB, kB);
    // Still 2: B takes the place of the direct use and is not added to it.
    EXPECT_EQ(interacts(), 2);
    g_TolvCanEnterTank = 0;

    // In menus the same key is the back button while held.
    current_menu = 5;
    // The key has been down since the tank press, so B here follows the key's level and needs no
    // new edge.
    EXPECT_EQ(poll() & kB, kB);
    EXPECT_EQ(poll() & kB, kB);
}

TEST_F(Compute, DeadPlayerCannotUseOrCrouch) {
    pl->tolvdead = 1;
    keys[SDL_SCANCODE_E] = 1;
    keys[SDL_SCANCODE_LCTRL] = 1;
    poll();
    EXPECT_EQ(interacts(), 0);
    EXPECT_EQ(pl->crouchpos, CROUCH_STAND);
    EXPECT_EQ(inputCanUseGameplayActions(0), 0);
    pl->tolvdead = 0;
    EXPECT_EQ(inputCanUseGameplayActions(0), 1);
    // One player is in use, so index 1 has no player to act for.
    EXPECT_EQ(inputCanUseGameplayActions(1), 0);
}

TEST_F(Compute, MatchControllersBeyondThePlayersReadIdle) {
    tst::usePlayers(2);
    keys[SDL_SCANCODE_RETURN] = 1;
    // Nonzero at first, so the zeros below show that the idle answer writes both axes.
    s8 x = 5;
    s8 y = 5;
    EXPECT_EQ(inputComputePad(2, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(inputComputePad(0, &x, &y) & kStart, kStart);
}

TEST_F(Compute, MenuPointerFollowsTheMouseIntoTheInsetScreen) {
    current_menu = 5;
    struct Case {
        int sw, sh; // screen rectangle
        int x, y;   // pointer in the window
        int ww, wh; // window
        f32 cx, cy; // front-end cursor
    };
    // The cursor runs from 20 to the screen size less 20. In the 1280 × 480 window the 4:3 part
    // covers x 320 to 960, so x 960 is its right edge and gives 20 + 1 × 600 = 620, while x 100 is
    // clamped to 20.
    const Case cases[] = {
        {320, 240, 320, 240, 640, 480, 160, 120},  // 20 + 0.5 × 280, 20 + 0.5 × 200
        {640, 480, 320, 240, 640, 480, 320, 240},  // 20 + 0.5 × 600, 20 + 0.5 × 440
        {640, 480, 960, 480, 1280, 480, 620, 460}, // right edge of the centred 4:3 part
        {640, 480, 100, 0, 1280, 480, 20, 20},     // left of it: clamped
        {100, 100, 320, 240, 640, 480, 160, 120},  // implausible screen: 20-300 × 20-220
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        viSetXY(static_cast<s16>(c.sw), static_cast<s16>(c.sh));
        inputTestSetPointer(1, 1, c.ww, c.wh); // the pointer's place before it moves
        poll();
        inputTestSetPointer(c.x, c.y, c.ww, c.wh);
        // The cursor follows a change of the pointer's place, so the move needs a poll of its own
        // after the one that recorded (1, 1).
        poll();
        EXPECT_FLOAT_EQ(cursor_h_pos, c.cx);
        EXPECT_FLOAT_EQ(cursor_v_pos, c.cy);
    }
    // The buttons: left A, right B.
    inputTestSetMouseButtons(1 << 0);
    EXPECT_EQ(poll() & (kA | kB), kA);
    inputTestSetMouseButtons(1 << 2);
    s_now += 100000; // past the menu hold of A
    EXPECT_EQ(poll() & (kA | kB), kB);
}

TEST_F(Compute, MenuPointerDoesNotJumpOnEnteringMenus) {
    viSetXY(320, 240);
    cursor_h_pos = 50;
    cursor_v_pos = 60;
    // Mapped as it stands, this place would put the cursor at 20 + 0.9375 × 280 = 282.5, far from
    // the 50 set above.
    inputTestSetPointer(600, 400, 640, 480);
    poll(); // in play: nothing
    current_menu = 5;
    poll(); // entering menu mode takes the mouse's place as its last one
    EXPECT_EQ(cursor_h_pos, 50.0f);
    EXPECT_EQ(cursor_v_pos, 60.0f);
}

TEST_F(Compute, StickRolesSetTheControlStyle) {
    // Outside a match the style follows the roles. The poll only asks: the record changes at the
    // game thread's next frame (a stage start may be rebuilding the records under the poll).
    ASSERT_EQ(configSetValue("Input.NaturalPitch", 1), 1);
    poll();
    EXPECT_EQ(cur_player_get_control_type(), 0);
    controlStyleApplyRequests();
    EXPECT_EQ(cur_player_get_control_type(), 1);
    EXPECT_EQ(controlStyleForInput(0), 1);
    // Under this preset the requested style is 0 again, although NaturalPitch is still 1; preset 4
    // below asks for 1.
    ASSERT_EQ(configSetValue("Input.PadPreset", 2), 1);
    poll();
    controlStyleApplyRequests();
    EXPECT_EQ(cur_player_get_control_type(), 0);

    // In a match the record's fields are set, with the text spacing of the build.
    ASSERT_EQ(configSetValue("Input.PadPreset", 4), 1);
    tst::usePlayers(2);
    player* p0 = playerControl(0);
    tst::clearInputFields(p0);
    p0->outside_watch_menu = 1;
    for (int jp : {1, 0}) {
        j_text_trigger = jp;
        // Put back to 0 in each round, so that the poll has a change to ask for again.
        p0->cur_player_control_type_0 = 0;
        controlStyleApplyRequests();
        poll();
        controlStyleApplyRequests();
        EXPECT_EQ(p0->cur_player_control_type_0, 1);
        EXPECT_EQ(p0->cur_player_control_type_1, 1);
        EXPECT_EQ(p0->cur_player_control_type_2, 1.0f);
        EXPECT_EQ(p0->neg_vspacing_for_control_type_entry, jp ? -14 : -10);
        EXPECT_EQ(p0->has_set_control_type_data, 1);
    }
}

TEST_F(Compute, OriginalControlStyleIsLoggedWhenItChanges) {
    ASSERT_EQ(configSetValue("Input.ControlScheme", 1), 1);
    cur_player_set_control_type(5);
    testing::internal::CaptureStderr();
    // Two polls in one capture: the style is the same at the second, so it must add no line.
    poll();
    poll();
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string line =
        "input: original control style, slot 0 style 5 (1.1 roles); dual-controller style: "
        "second stick read from controller 1";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("original", out.find("original") + 1), std::string::npos) << "logged once";
    cur_player_set_control_type(3);
    testing::internal::CaptureStderr();
    poll();
    // The line break straight after the roles shows that style 3 has no note about a second stick,
    // unlike style 5.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("slot 0 style 3 (natural-look roles)\n"),
              std::string::npos);
}

TEST_F(Compute, InputLogReportsNonzeroResults) {
    // A poll made earlier in the same process would already have fixed the answer, and this would
    // come too late.
    setenv("QF_INPUTLOG", "1", 1); // read once, at the first question
    keys[SDL_SCANCODE_RETURN] = 1;
    keys[SDL_SCANCODE_RIGHT] = 1;
    testing::internal::CaptureStderr();
    poll();
    keys[SDL_SCANCODE_RETURN] = keys[SDL_SCANCODE_RIGHT] = 0;
    poll();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("QF_INPUTLOG cont0: btn=1000 stick=(80,0)"), std::string::npos) << out;
    EXPECT_EQ(out.find("cont0", out.find("cont0") + 1), std::string::npos) << "an idle poll logs nothing";
}

TEST_F(Compute, FrontEndCursorAsFractionsOfTheScreen) {
    struct Case {
        int sw, sh;
        f32 cx, cy, xscale;
        int ok;
        f32 fx, fy;
    };
    // x is scaled about the middle of the screen: 320 / 320 = 1 becomes 0.5 + 0.5 × 0.75 = 0.875,
    // and y is left alone. A screen width of 100 or a height of 2400 is refused with 0.
    const Case cases[] = {
        {320, 240, 160, 120, 1.0f, 1, 0.5f, 0.5f},    {320, 240, 320, 60, 1.0f, 1, 1.0f, 0.25f},
        {320, 240, 320, 60, 0.75f, 1, 0.875f, 0.25f}, // 16:9 output: (4/3) / (16/9)
        {640, 480, 160, 120, 1.0f, 1, 0.25f, 0.25f},  {100, 240, 160, 120, 1.0f, 0, 0, 0},
        {320, 2400, 160, 120, 1.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        viSetXY(static_cast<s16>(c.sw), static_cast<s16>(c.sh));
        cursor_h_pos = c.cx;
        cursor_v_pos = c.cy;
        f32 fx = -1;
        f32 fy = -1;
        EXPECT_EQ(inputFrontEndCursorUiFrac(&fx, &fy, c.xscale), c.ok) << c.sw << "x" << c.sh;
        if (c.ok) {
            EXPECT_FLOAT_EQ(fx, c.fx);
            EXPECT_FLOAT_EQ(fy, c.fy);
        }
    }
}

// Health and armour are added and the sum is capped at 2: 0.75 + 2.0 = 2.75 reads 2. With no
// player the ratio is 1.
TEST_F(Compute, CrosshairHealthRatio) {
    pl->tolvhealth = 0.75f;
    pl->tolvarmour = 0.5f;
    EXPECT_FLOAT_EQ(portCrosshairHealthRatio(), 1.25f);
    pl->tolvarmour = 2.0f;
    EXPECT_FLOAT_EQ(portCrosshairHealthRatio(), 2.0f);
    tst::usePlayers(0);
    EXPECT_FLOAT_EQ(portCrosshairHealthRatio(), 1.0f);
}

} // namespace
