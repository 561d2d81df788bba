#pragma once
// Recording fakes of the alarm, gas and countdown services, for tests of their callers: each call
// notes itself in the stand-in trace ("alarmActivate", "countdownTimerSetVisible on 16", ...);
// the countdown keeps its value and run flag. Include it in one source of a test program; its
// definitions take the place of the program's.
#include "game/prop/alarm.h"
#include "game/prop/object_pools.h"
#include "game/stage/frame_trace.h"

void alarmActivate(void) {
    frameTraceNote("alarmActivate");
}
void alarmDeactivate(void) {
    frameTraceNote("alarmDeactivate");
}
s32 alarmIsActive(void) {
    return alarm_timer > 0 ? 1 : 0;
}
void check_deactivate_gas_sound(void) {
    frameTraceNote("check_deactivate_gas_sound");
}
void init_trigger_toxic_gas_effect(coord3d* /*source*/) {
    frameTraceNote("init_trigger_toxic_gas_effect");
}
void handle_alarm_gas_timer_calldamage(void) {
    frameTraceNote("handle_alarm_gas_timer_calldamage");
}
void countdownTimerSetVisible(s32 bits, bool show) {
    frameTraceNoteArg(show ? "countdownTimerSetVisible on" : "countdownTimerSetVisible off", bits);
}
void countdownTimerSetValue(f32 ticks) {
    clock_time = ticks;
    frameTraceNoteArg("countdownTimerSetValue", static_cast<s32>(ticks));
}
void countdownTimerSetRunning(bool running) {
    clock_enable = running ? 1 : 0;
    frameTraceNoteArg("countdownTimerSetRunning", running ? 1 : 0);
}
bool countdownTimerIsRunning(void) {
    return clock_enable != 0;
}
f32 countdownTimerGetValue(void) {
    return clock_time;
}
Gfx_le* countdownTimerRender(Gfx_le* gdl) {
    frameTraceNote("countdownTimerRender");
    return gdl;
}
