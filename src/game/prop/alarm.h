#pragma once
// The stage-wide alarm, toxic gas and mission countdown, their once-a-frame update, and the
// scatter of a dying player's inventory. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

// The alarm's timer, sounds, gas levels and the countdown's value and run flag live with the
// object pools (object_pools.h); these are the rest. All are reset at stage set-up.
extern coord3d gasLeakSource;    // where the gas comes from
extern f32 gasTimeToFullOpacity; // ticks from release to full strength
extern u32 gasDoesDamageFlag;    // whether the gas hurts
extern s32 D_80030ADC;           // stage time of the last cough check
extern s32 clock_drawn_flag;     // reasons to hide the countdown, one bit each; drawn at 0

// ---- alarm ----
// Starts the alarm unless it already sounds.
void alarmActivate(void);
// Silences it: timer 0, its sound stopped when playing.
void alarmDeactivate(void);
// 1 while the alarm sounds.
s32 alarmIsActive(void);
// Stops the alarm's sound only (the game pauses); the alarm keeps its time.
void deactivate_alarm_sound_effect(void);

// ---- gas ----
// Lets the gas out at `source`: on the one stage whose gas is scenery it is full in 120 ticks
// and harmless; elsewhere in 3600 and it hurts.
void init_trigger_toxic_gas_effect(coord3d* source);
// 1 while there is gas.
s32 check_if_toxic_gas_activated(void);
// Stops the hiss when it plays (pause, stage teardown).
void check_deactivate_gas_sound(void);
// The gas step of a frame: level, fog, coughs, damage and the hiss.
void handle_gas_damage(void);

// ---- countdown ----
// show false sets the bits in clock_drawn_flag (a reason to hide the clock), true clears them.
void countdownTimerSetVisible(s32 bits, bool show);
// 1 when no reason hides the clock.
s32 is_clock_drawn_onscreen(void);
// The clock's value in ticks (60 a displayed second in both programs) and whether it runs.
void countdownTimerSetValue(f32 ticks);
f32 countdownTimerGetValue(void);
void countdownTimerSetRunning(bool running);
bool countdownTimerIsRunning(void);
// One tick of the clock: down by g_GlobalTimerDelta while it runs (below zero too).
void if_enabled_reset_clock(void);
// Draws mm:ss:hh of the clock's absolute value at the foot of the view; nothing while hidden.
Gfx_le* countdownTimerRender(Gfx_le* gdl);

// The frame's update, from the prop pass: alarm, gas, clock, the guards' proximity mines, and
// the end of the frame's remote-mine trigger.
void handle_alarm_gas_timer_calldamage(void);

// Puts down the current player's held objects and scatters every carried item that has a world
// model as a thrown weapon object (the player died).
void drop_inventory(void);
