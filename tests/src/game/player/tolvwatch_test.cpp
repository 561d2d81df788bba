// The pause watch: the speed factor over openings, a whole opening and closing walked frame by
// frame, the player's pause around it, the raise's wait for the hands, presses and forced closes in each
// state, the pitch and zoom timings and the watch face's display fraction; in both programs.
#include "game/player/tolvwatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/sfx.h"
#include "core/vi.h"
#include "game/main/frametiming.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/player/weapon_change.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"

namespace {

// The 50 Hz test file includes this whole file, so values that differ between the two programs are
// picked by this constant at compile time. A new expectation that depends on the frame rate needs
// a branch on it as well.
constexpr bool kPal = kRegion.pal;
constexpr f32 kOpenFovy = kPal ? 6.1f : 5.9f;

// The functions below replace the program's own and have no object to report to, so they record
// into these globals. SetUp clears them; a counter added here needs clearing there too.
std::vector<s32> g_sounds;
s32 g_menuOpened = 0;
s32 g_menuFrames = 0;
s32 g_musicToWatch = 0;
s32 g_musicRestored = 0;
s32 g_settingsWritten = 0;

} // namespace

// The test's own services: sounds and the menu's calls are counted; a hand changes what it
// shows at once.
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 soundIndex, ALSoundState** /*pending*/) {
    // The index is kept in call order, so a test can check both which sounds played and their
    // sequence. The null return leaves the caller no sound handle to follow.
    g_sounds.push_back(soundIndex);
    return nullptr;
}
void sub_GAME_7F0A69A8(void) {
    g_menuOpened++;
}
void sub_GAME_7F0A6A80(void) {
    g_menuFrames++;
}
void sub_GAME_7F0C1310(void) {
    g_musicToWatch++;
}
void sub_GAME_7F0C1340(void) {
    g_musicRestored++;
}
// Despite its name this stands for the settings write: the opening and closing test expects
// exactly one call, from the press that closes the watch.
void deleteCurrentSelectedFolder(void) {
    g_settingsWritten++;
}
void draw_item_in_hand(s32 h, s32 item) {
    // As the hands do: the item drawn stays the shown one, the hand's own weapon too.
    g_CurrentPlayer->hands[h].weaponnum_watchmenu = item;
}
// The counterpart of draw_item_in_hand: it empties what the hand shows and leaves weaponnum, the
// hand's own weapon, as it is.
void sub_GAME_7F05DAE4(s32 h) {
    g_CurrentPlayer->hands[h].weaponnum_watchmenu = ITEM_NOTHING;
}

namespace {

// Puts one player into a known resting state: watch away, hands idle, view level at 60 degrees.
// Tests then drive the state machine by calling the trigger and the tick themselves, so no frame
// passes unless a test asks for it.
class Watch : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        p = g_CurrentPlayer;
        tst::clearInputFields(p);
        for (hand& h : p->hands) {
            h.weaponnum = ITEM_UNARMED;
            h.weaponnum_watchmenu = ITEM_NOTHING;
            // Both hands must be idle, or an opening stops in state 13 instead of going to state
            // 1.
            h.weapon_action_state = GUN_ANIM_STATE_IDLE;
            h.weapon_current_animation = 0;
        }
        p->hands[0].weaponnum = ITEM_WPPK;
        p->watch_animation_state = 0;
        p->pausing_flag = 0;
        p->vv_verta = 0;
        p->zoominfovy = p->zoominfovyold = p->zoominfovynew = 60.0f;
        p->zoomintime = p->zoomintimemax = 0;
        p->pause_state = 0;
        p->step_in_view_watch_animation = 0;
        p->pause_animation_counter = 0;
        // This is 1 / 1.1. An opening multiplies the factor by 1.1, so the first one after SetUp
        // runs at a speed of 1.0 and the tick counts in the tests hold unscaled.
        watch_transition_time = 0.9090909f;
        lvlSetControlsLockedFlag(0);
        g_sounds.clear();
        g_menuOpened = g_menuFrames = g_musicToWatch = g_musicRestored = g_settingsWritten = 0;
        g_ClockTimer = 1;
        // Time is counted in sixtieths of a second, so a frame of the 50 Hz program lasts 60 / 50
        // = 1.2 ticks.
        g_GlobalTimerDelta = kPal ? 1.2f : 1.0f;
    }
    // Runs frames until the state is `s` (or `limit` frames); answers the frames run.
    s32 runUntil(s32 s, s32 limit = 1000) {
        // The state is tested before the tick, so a state already reached answers 0 with no frame
        // run. Running out of frames answers -1, which is why callers assert a result of at least
        // 0.
        for (s32 n = 0; n < limit; n++) {
            if (p->watch_animation_state == s) {
                return n;
            }
            tolvviewWatchAnimationTick();
        }
        return -1;
    }
    // Answers the states passed through, the starting one included, each noted once when it
    // changes. At the limit the walk just ends, and the list then lacks the wanted last state, so
    // the caller's comparison fails.
    std::vector<s32> walk(s32 until, s32 limit = 1000) {
        std::vector<s32> seen{p->watch_animation_state};
        for (s32 n = 0; n < limit && p->watch_animation_state != until; n++) {
            tolvviewWatchAnimationTick();
            if (seen.back() != p->watch_animation_state) {
                seen.push_back(p->watch_animation_state);
            }
        }
        return seen;
    }
    player* p = nullptr;
};

TEST_F(Watch, EachOpeningSpeedsTheTransitionsUpToTheCap) {
    // Each value is 1.1 times the one before it until 1.61051 x 1.1 = 1.77 would pass the cap,
    // which gives 1.7. The eighth opening shows that the factor then stays there.
    const f32 expected[] = {1.0f, 1.1f, 1.21f, 1.331f, 1.4641f, 1.61051f, 1.7f, 1.7f};
    for (f32 e : expected) {
        // The watch has to count as put away again: in another state the same call would reverse
        // or close the running step instead of opening.
        p->watch_animation_state = 0;
        trigger_solo_watch_menu(0);
        EXPECT_NEAR(watch_transition_time, e, 1e-5f);
    }
}

TEST_F(Watch, OpensAndClosesThroughEveryStep) {
    p->vv_verta = 10.0f;
    trigger_solo_watch_menu(0);
    EXPECT_EQ(p->watch_animation_state, 1);
    EXPECT_EQ(g_menuOpened, 1);
    EXPECT_FLOAT_EQ(p->pause_starting_angle, 10.0f);
    EXPECT_EQ(walk(5), (std::vector<s32>{1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(p->vv_verta, -40.0f);
    EXPECT_FLOAT_EQ(p->zoominfovy, kOpenFovy);
    EXPECT_EQ(p->step_in_view_watch_animation, WATCH_ARM_UP);
    EXPECT_EQ(p->hands[1].weaponnum_watchmenu, ITEM_SUIT_LF_HAND);
    EXPECT_EQ(g_sounds, (std::vector<s32>{237}));
    EXPECT_EQ(g_musicToWatch, 1);
    // A single tick spent in state 5 must leave the controls locked and the menu run exactly once,
    // counted over the whole opening.
    tolvviewWatchAnimationTick();
    EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
    EXPECT_EQ(g_menuFrames, 1);

    // Set by hand so that the check below can show the closing press clearing the request; it
    // starts from 0 in no other way here.
    p->open_close_solo_watch_menu = 1;
    trigger_solo_watch_menu(0);
    EXPECT_EQ(p->watch_animation_state, 12);
    EXPECT_EQ(p->open_close_solo_watch_menu, 0);
    EXPECT_EQ(g_settingsWritten, 1);
    EXPECT_EQ(g_musicRestored, 1);
    // State 12 holds for three ticks with the controls still locked. The fourth moves to state 6,
    // and by then sound 238 has played and the lock is gone.
    for (s32 n = 0; n < 3; n++) {
        tolvviewWatchAnimationTick();
        EXPECT_EQ(p->watch_animation_state, 12);
        EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
    }
    tolvviewWatchAnimationTick();
    EXPECT_EQ(p->watch_animation_state, 6);
    EXPECT_EQ(g_sounds, (std::vector<s32>{237, 238}));
    EXPECT_EQ(lvlGetControlsLockedFlag(), 0);
    // The way back restores what the opening changed: the pitch returns to the 10 degrees kept in
    // pause_starting_angle, the view to 60, and both hands show nothing again.
    EXPECT_EQ(walk(0), (std::vector<s32>{6, 7, 8, 0}));
    EXPECT_FLOAT_EQ(p->vv_verta, 10.0f);
    EXPECT_FLOAT_EQ(p->zoominfovy, 60.0f);
    EXPECT_EQ(p->step_in_view_watch_animation, WATCH_ARM_DOWN);
    EXPECT_EQ(p->hands[0].weaponnum_watchmenu, ITEM_NOTHING);
    EXPECT_EQ(p->hands[1].weaponnum_watchmenu, ITEM_NOTHING);
    EXPECT_EQ(p->hudmessoff & 1, 0);
}

TEST_F(Watch, ThePlayerPausesFromThePressUntilTheWatchIsPutAway) {
    trigger_solo_watch_menu(0);
    EXPECT_EQ(p->pausing_flag, 1) << "the press raises the watch";
    s32 frames = 0;
    // The flag is checked after each tick here, so the tick that arrives in state 5 is covered as
    // well.
    for (; p->watch_animation_state != 5 && frames < 1000; frames++) {
        tolvviewWatchAnimationTick();
        EXPECT_EQ(p->pausing_flag, 1) << "state " << p->watch_animation_state;
    }
    ASSERT_EQ(p->watch_animation_state, 5);
    trigger_solo_watch_menu(0);
    // Here the flag is checked before the tick, because the tick that reaches state 0 also clears
    // it. The frame count carries on from the first loop, so 2000 bounds the two together.
    for (; p->watch_animation_state != 0 && frames < 2000; frames++) {
        EXPECT_EQ(p->pausing_flag, 1) << "state " << p->watch_animation_state;
        tolvviewWatchAnimationTick();
    }
    ASSERT_EQ(p->watch_animation_state, 0);
    EXPECT_EQ(p->pausing_flag, 0) << "put away";

    // A press while the hands were still busy puts it away at once.
    p->hands[1].weapon_action_state = GUN_ANIM_STATE_SWITCH_LOWER;
    trigger_solo_watch_menu(0);
    ASSERT_EQ(p->watch_animation_state, 13);
    EXPECT_EQ(p->pausing_flag, 1);
    trigger_solo_watch_menu(0);
    EXPECT_EQ(p->watch_animation_state, 0);
    EXPECT_EQ(p->pausing_flag, 0);
}

TEST_F(Watch, TheMenuAsksToCloseAndKeepsItsFlag) {
    p->watch_animation_state = 5;
    // The setter only has its flag checked; the close itself comes from the trigger call, which
    // takes state 5 to 12 and clears the flag.
    set_open_close_solo_watch_menu_to1();
    EXPECT_EQ(p->open_close_solo_watch_menu, 1);
    trigger_solo_watch_menu(0);
    EXPECT_EQ(p->watch_animation_state, 12);
    EXPECT_EQ(p->open_close_solo_watch_menu, 0);
    for (s32 flag : {0, 1}) {
        set_TOLVdata_outside_watch_menu_flag(flag);
        EXPECT_EQ(p->outside_watch_menu, flag);
        EXPECT_EQ(get_TOLVdata_outside_watch_menu_flag(), flag);
    }
}

TEST_F(Watch, TheRaiseWaitsForTheHandsTicks) {
    struct Case {
        s32 right;
        s32 wait;
    };
    // The waits last about the same real time in both programs: 17 frames at 60 Hz and 14 at 50 Hz
    // are both 0.28 seconds, 35 and 29 both 0.58.
    const Case cases[] = {
        {ITEM_WPPK, kPal ? 14 : 17}, {ITEM_WATCHLASER, kPal ? 29 : 35}, {ITEM_TRIGGER, kPal ? 29 : 35}};
    for (const Case& c : cases) {
        // Runs the fixture's setup again for each case. Without it the watch would still be open
        // from the case before, and the speed factor would have grown by another 1.1.
        SetUp();
        p->hands[0].weaponnum = c.right;
        trigger_solo_watch_menu(0);
        s32 frames = 0;
        while (p->watch_animation_state == 1 && frames < 100) {
            tolvviewWatchAnimationTick();
            frames++;
        }
        EXPECT_EQ(frames, c.wait) << c.right;
        EXPECT_EQ(p->hudmessoff & 1, 1);
        // For the watch laser and the trigger the right hand is made to show the unarmed item, and
        // these are the two cases with the longer wait.
        if (c.right != ITEM_WPPK) {
            EXPECT_EQ(p->hands[0].weaponnum_watchmenu, ITEM_UNARMED);
        }
    }
}

TEST_F(Watch, BusyHandsHoldTheOpeningInItsWaitingState) {
    p->hands[1].weapon_action_state = GUN_ANIM_STATE_SWITCH_LOWER;
    trigger_solo_watch_menu(0);
    EXPECT_EQ(p->watch_animation_state, 13);
    // A tick with the hand still busy changes nothing. Once it is idle, the next tick moves on to
    // state 1 without another press.
    tolvviewWatchAnimationTick();
    EXPECT_EQ(p->watch_animation_state, 13);
    p->hands[1].weapon_action_state = GUN_ANIM_STATE_IDLE;
    tolvviewWatchAnimationTick();
    EXPECT_EQ(p->watch_animation_state, 1);
}

TEST_F(Watch, APressDuringTheRaiseLowersTheArmFromWhereItWas) {
    trigger_solo_watch_menu(0);
    ASSERT_GE(runUntil(3), 0);
    // Eight ticks into state 3 the arm is part of the way up. The assertions below pin that down,
    // since a counter at 0 or at the full 20 would not test a reversal in mid-raise.
    for (s32 n = 0; n < 8; n++) {
        tolvviewWatchAnimationTick();
    }
    ASSERT_EQ(p->watch_animation_state, 3);
    ASSERT_EQ(p->step_in_view_watch_animation, WATCH_ARM_RAISING);
    const f32 c = p->pause_animation_counter;
    ASSERT_GT(c, 0.0f);
    ASSERT_LT(c, 20.0f);
    trigger_solo_watch_menu(0);
    EXPECT_EQ(p->watch_animation_state, 7);
    tolvviewWatchAnimationTick();
    EXPECT_EQ(p->step_in_view_watch_animation, WATCH_ARM_LOWERING);
    EXPECT_EQ(p->pause_state, PAUSE_RETURNING);
    // The head's return is stretched to leave time for the arm: with the counter at 10 it lasts at
    // least 20 + 2 x 10 = 40 ticks.
    EXPECT_GE(p->pause_transition_duration, 20.0f + 2.0f * c);
    // Lowering over 40 ticks from frame c: c / 40 frames a tick, scaled.
    const f32 step = g_GlobalTimerDelta * watch_transition_time * c / 40.0f;
    // With c = 10 and a factor of 1.0 the arm drops 10 / 40 = 0.25 frames in a tick, or 0.3 in a
    // 50 Hz frame of 1.2 ticks.
    EXPECT_NEAR(p->pause_animation_counter, c - step, 1e-4f);
    EXPECT_EQ(walk(0), (std::vector<s32>{7, 8, 0}));
}

TEST_F(Watch, ADeathClosesTheOpenWatch) {
    trigger_solo_watch_menu(0);
    ASSERT_GE(runUntil(5), 0);
    // An argument of 1 forces the close. From the open state it leads to 12 just as a press does,
    // and the way down is the same.
    trigger_solo_watch_menu(1);
    EXPECT_EQ(p->watch_animation_state, 12);
    EXPECT_EQ(g_musicRestored, 1);
    EXPECT_EQ(walk(0), (std::vector<s32>{12, 6, 7, 8, 0}));
}

TEST_F(Watch, PressesReverseTheRunningStepAndAForcedCloseOnlySomeOfThem) {
    struct Case {
        s32 from, pressed, forced;
    };
    // Each row gives the starting state, then the state after a press, then after a forced close.
    // Where the last equals the first, as in {6, 4, 6}, a forced close lets the step run on, while
    // a press turns back towards open. State 13 returns to 0 on a press but keeps waiting when
    // forced.
    const Case cases[] = {{1, 9, 9},  {2, 10, 10},  {3, 7, 7},  {4, 6, 6}, {5, 12, 12},
                          {6, 4, 6},  {7, 3, 7},    {8, 11, 8}, {9, 1, 9}, {10, 1, 10},
                          {11, 8, 8}, {12, 12, 12}, {13, 0, 13}};
    for (const Case& c : cases) {
        for (s32 forced = 0; forced < 2; forced++) {
            p->watch_animation_state = c.from;
            // Both timers start at values other than 0 so that their reset shows. A change of
            // state must zero them, or the new step would start with time already counted.
            p->watch_pause_time = 7;
            p->timer_1C4 = 9;
            trigger_solo_watch_menu(forced);
            const s32 want = forced ? c.forced : c.pressed;
            EXPECT_EQ(p->watch_animation_state, want) << c.from << " forced " << forced;
            if (want != c.from) {
                EXPECT_EQ(p->watch_pause_time, 0);
                EXPECT_EQ(p->timer_1C4, 0);
            }
        }
    }
    // A forced close must not open a watch that is put away. The menu count covers the table above
    // too, so none of its reversals, such as 9 back to 1, opened the menu a second time.
    p->watch_animation_state = 0;
    trigger_solo_watch_menu(1);
    EXPECT_EQ(p->watch_animation_state, 0);
    EXPECT_EQ(g_menuOpened, 0);
}

TEST_F(Watch, PitchTransitionDurationsAndTheirCosineEase) {
    struct Case {
        f32 pitch, duration;
    };
    // Below 60 degrees of travel the ticks equal the degrees; past it each degree adds half.
    const Case cases[] = {{0.0f, 40.0f}, {-40.0f, 0.0f}, {19.0f, 59.0f}, {50.0f, 75.0f}, {80.0f, 90.0f}};
    // Travel is measured to -40 degrees. From 50 it is 90, which takes 60 + 30 / 2 = 75 ticks;
    // from 80 it is 120, which takes 60 + 60 / 2 = 90.
    for (const Case& c : cases) {
        p->vv_verta = c.pitch;
        EXPECT_FLOAT_EQ(tolvviewSetupPauseTransition(1), c.duration) << c.pitch;
    }
    p->vv_verta = 0;
    tolvviewInitPauseTransition();
    tolvviewStartPauseTransition(tolvviewSetupPauseTransition(1));
    watch_transition_time = 1.0f;
    // Half of the 40 ticks in one update, so a second update of the same size ends the tilt
    // exactly. g_ClockTimer is set to match because the look speed is taken over it.
    g_GlobalTimerDelta = 20.0f;
    g_ClockTimer = 20;
    tolvviewUpdatePauseTransition();
    EXPECT_NEAR(p->vv_verta, -20.0f, 1e-4f); // half way in time is half way in angle
    EXPECT_NEAR(tolvViewGetPauseTransitionFrac(), 0.5f, 1e-6f);
    // Negative while looking down. 20 degrees over 20 ticks give 0.5, inside the limit of 0.7 that
    // the return below runs into.
    EXPECT_NEAR(p->speedverta, -0.5f, 1e-5f);
    tolvviewUpdatePauseTransition();
    EXPECT_FLOAT_EQ(p->vv_verta, -40.0f);
    EXPECT_EQ(p->pause_state, PAUSE_HELD);
    EXPECT_FLOAT_EQ(tolvViewGetPauseTransitionFrac(), 1.0f);
    // Back from -40 to the starting 0 over 40 ticks.
    EXPECT_FLOAT_EQ(tolvviewSetupPauseTransition(0), 40.0f);
    // The return eases from -40 to the starting angle. The 10 ticks set next are a quarter of its
    // 40, hence the pi / 4 in the expected value.
    tolvviewStartUnpauseTransition(40.0f);
    g_GlobalTimerDelta = 10.0f;
    g_ClockTimer = 1;
    tolvviewUpdatePauseTransition();
    // 0 + (-40 - 0) * (1 + cos(pi / 4)) / 2
    EXPECT_NEAR(p->vv_verta, -34.142136f, 1e-3f);
    EXPECT_NEAR(p->speedverta, 0.7f, 1e-6f); // 5.86 degrees in one tick, clamped
}

TEST_F(Watch, AStartAlreadyLookingDownPassesStraightOn) {
    p->vv_verta = -40.0f;
    trigger_solo_watch_menu(0);
    ASSERT_GE(runUntil(2), 0);
    // The tilt takes its 30-tick floor; the arm is prepared as soon as it has under 30 left.
    tolvviewWatchAnimationTick();
    // One tick is enough: 30 less 1 leaves 29, or 28.8 in the 50 Hz program, both under 30.
    EXPECT_EQ(p->watch_animation_state, 3);
    EXPECT_FLOAT_EQ(p->vv_verta, -40.0f);
}

TEST_F(Watch, ZoomDurationsAndTheFaceFraction) {
    tolvviewTriggerWatchZoom(30.0f);
    EXPECT_FLOAT_EQ(p->zoomintimemax, 15.0f);
    EXPECT_EQ(check_watch_page_transistion_running(), 1);
    EXPECT_FLOAT_EQ(tolvviewGetWatchZoomFovy(), 30.0f);
    // The same target again leaves the running zoom alone.
    p->zoomintime = 5.0f;
    tolvviewTriggerWatchZoom(30.0f);
    EXPECT_FLOAT_EQ(p->zoomintime, 5.0f);
    // Ends the first zoom and puts its target back, so the opening zoom starts afresh. No update
    // has run yet, so zoominfovy is still the 60 from which the 45 ticks are worked out.
    p->zoomintimemax = 0;
    p->zoominfovynew = 60.0f;
    tolvviewZoomToWatchOnOpen();
    // 60 - 5.9 over 54.1 (6.1 over 53.9 in the 50 Hz program) takes 45 ticks in both.
    EXPECT_NEAR(p->zoomintimemax, 45.0f, 1e-4f);
    p->watch_animation_state = 4;
    watch_transition_time = 1.0f;
    // Half of the 45 ticks, so one update brings both the view and the face fraction half way:
    // from 60 to 5.9 that is 32.95 degrees.
    g_GlobalTimerDelta = 22.5f;
    EXPECT_FLOAT_EQ(tolvviewWatchAnimationRelated(), 0.0f);
    tolvviewUpdateWatchZoomIn();
    EXPECT_EQ(check_watch_page_transistion_running(), 1);
    EXPECT_FLOAT_EQ(tolvviewGetWatchZoomFovy(), kOpenFovy);
    EXPECT_NEAR(p->zoominfovy, (60.0f + kOpenFovy) / 2.0f, 1e-4f);
    EXPECT_NEAR(tolvviewWatchAnimationRelated(), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(get_cur_player_fovy(), p->zoominfovy);
    // In the open states the zoom runs unscaled, on the frame's own ticks: the open menu locks
    // the controls, and the stage clock stands still.
    p->watch_animation_state = 5;
    // Neither value may count in state 5: a scaled zoom would advance 16.5 ticks instead of 11,
    // and one on the stage clock would not move at all.
    watch_transition_time = 1.5f;
    g_GlobalTimerDelta = 0.0f;
    g_ClockTimer = 0;
    speedgraphframes = 11;
    const f32 ticks = kPal ? 13.2f : 11.0f;
    tolvviewUpdateWatchZoomIn();
    EXPECT_NEAR(p->zoomintime, 22.5f + ticks, 1e-4f);
    EXPECT_FLOAT_EQ(tolvviewWatchAnimationRelated(), 1.0f);
    // On the way out the fraction runs backwards over the same timer: with 33.5 of 45 ticks gone,
    // 11.5 / 45 = 0.26 is left. In state 5 it was 1 whatever the timer said.
    p->watch_animation_state = 6;
    EXPECT_NEAR(tolvviewWatchAnimationRelated(), (22.5f - ticks) / 45.0f, 1e-5f);
    // A page's zoom ends while the menu stays open.
    p->watch_animation_state = 5;
    tolvviewTriggerWatchZoom(4.6f);
    ASSERT_GT(p->zoomintimemax, 0.0f);
    // The stage clock is still at 0 here, so only speedgraphframes moves this zoom on. The bound
    // of 100 keeps a zoom that never ends from hanging the test.
    for (s32 n = 0; n < 100 && check_watch_page_transistion_running(); n++) {
        tolvviewUpdateWatchZoomIn();
    }
    EXPECT_EQ(check_watch_page_transistion_running(), 0);
    EXPECT_FLOAT_EQ(p->zoominfovy, 4.6f);
    // Each frame starts the view at 60 degrees; the ended zoom still holds the narrow view.
    set_cur_player_fovy(60.0f);
    viSetFovY(60.0f);
    tolvviewUpdateWatchZoomIn();
    EXPECT_FLOAT_EQ(get_cur_player_fovy(), 4.6f);
    EXPECT_FLOAT_EQ(viGetFovY(), 4.6f);
    // A zoom of no length is there at once.
    trigger_watch_zoom(30.0f, 0.0f);
    tolvviewUpdateWatchZoomIn();
    EXPECT_FLOAT_EQ(get_cur_player_fovy(), 30.0f);
    // SetUp does not touch this global, so it is put back here for the tests that follow.
    speedgraphframes = 1;
}

} // namespace
