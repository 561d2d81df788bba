#pragma once
// The solo pause watch: the state machine that puts the weapons away, tilts the view down,
// raises the arm with the watch, zooms onto its face and hands over to the watch menu, and
// runs the same steps backwards on closing. Three timed parts (pitch, arm, field of view)
// advance by the frame's ticks scaled by watch_transition_time. Game thread, current player.
#include "types.h"

// Pitch transition states (player::pause_state).
enum PauseStates : s32 { PAUSE_NONE = 0, PAUSE_TILTING = 1, PAUSE_RETURNING = 2, PAUSE_HELD = 3 };
// Arm animation steps (player::step_in_view_watch_animation).
enum WatchArmSteps : s32 {
    WATCH_ARM_DOWN = 0,
    WATCH_ARM_RAISING = 1,
    WATCH_ARM_LOWERING = 2,
    WATCH_ARM_UP = 3
};

// The watch menu's requests: close the watch (the next input step presses the button), and the
// flag it keeps while it runs.
void set_open_close_solo_watch_menu_to1(void);
void set_TOLVdata_outside_watch_menu_flag(s32 flag);
s32 get_TOLVdata_outside_watch_menu_flag(void);
// The watch button (0), or a forced close (1, on death).
void trigger_solo_watch_menu(s32 forceClose);
// The state machine, once a frame while the watch is not closed.
void tolvviewWatchAnimationTick(void);

// ---- pitch ----
void tolvviewInitPauseTransition(void);
// Sets the transition's ends (toPause 1: down to -40; 0: back) and returns its duration.
f32 tolvviewSetupPauseTransition(s32 toPause);
void tolvviewStartPauseTransition(f32 duration);
void tolvviewStartUnpauseTransition(f32 duration);
s32 tolvViewIsPauseTransitioning(void);
void tolvviewUpdatePauseTransition(void);
f32 tolvViewGetPauseTransitionFrac(void);

// ---- field of view ----
void trigger_watch_zoom(f32 fovy, f32 duration);
// Asks for the field of view `fovy` (60 is the normal view) unless it is the target already.
void tolvviewTriggerWatchZoom(f32 fovy);
void tolvviewTriggerWatchZoomDefault(void);
void tolvviewZoomToWatchOnOpen(void);
void tolvviewZoomFromWatchOnExit(void);
f32 tolvviewGetWatchZoomFovy(void);
s32 check_watch_page_transistion_running(void);
void tolvviewUpdateWatchZoomIn(void);
// How far the watch face shows (0..1) by state.
f32 tolvviewWatchAnimationRelated(void);

// ---- arm ----
// The arm-raise animation: its entry of the character animation table, data of the region's
// library (-1: none, and the arm's model shows no motion).
extern const s32 g_WatchArmRaiseAnimation;
// Instantiates the left hand's arm model (loaded as the watch item) into the record's watch
// model and starts its raise animation; the arm starts down. Without the model only the arm's
// timing runs.
void sub_GAME_7F07E7CC(void);
void tolvviewSetPauseWatchRelated(f32 duration);
void tolvviewSetPauseWatchRelatedAlt(f32 duration);
void tolvviewStepWatchAnimation(void);
f32 tolvviewGetPauseAnimationPercent(void);

// Stops the looping sounds when the pause begins: alarm, gas, the hands', the tank's and every
// active vehicle's and aircraft's.
void tolvviewPlayerStopAudioForPause(void);
