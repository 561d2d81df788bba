#pragma once
// Test aids of the synthetic programs, reached through weak references: one line each with
// the name and what happens while it is absent (the shipped programs define none). Callers
// test the address before calling. No weak reference is declared anywhere else.
#include "PR/os.h"
#include "game/math/matrix_types.h"
#include "types.h"

// test aid of the synthetic programs (their data twin defines it): kills leave no trace line.
void synthTraceKill(s32 chrnum) __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): a character's speed report
// is not followed by a line with its facing.
void synthTraceFacing(s32 chrnum, s32 act, f32 yaw) __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): no scripted damage at the
// start of a player's move step.
void synthDamageScriptStep(s32 playernum) __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): a regenerating object's fade
// leaves no trace line.
void synthTraceRegenFade(s32 ticksLeft, s32 alpha) __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): drawing an image takes no
// added time.
void synthPassDelay(void) __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): the interpolation passes a
// tick draws, whatever they cost or miss; 0 (and without it): as the schedule measures.
int synthInterpPasses(void) __attribute__((weak));
