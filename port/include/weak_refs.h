#pragma once
// Modules not built yet, reached through weak references: one line each with the name, the
// area that will define it, and what happens while it is absent. Callers test the address
// before calling. When the module lands, its line goes and the caller calls it directly.
// No weak reference is declared anywhere else.
#include "PR/os.h"
#include "game/math/matrix_types.h"
#include "types.h"

// player, camera: the eye position is not scaled by the stage's visibility.
void sub_GAME_7F08976C(f32 visibility) __attribute__((weak));
// player: the player is never invincible to the pickup pass.
extern s32 g_PlayerInvincible __attribute__((weak));
// characters, senses: the free distance behind a shot guard is unknown, so none dies against a wall.
f32 chrlvPathingCollisionRelated7F0264B0(struct PropRecord* prop, f32 angle, f32 distance)
    __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): kills leave no trace line.
void synthTraceKill(s32 chrnum) __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): no scripted damage at the
// start of a player's move step.
void synthDamageScriptStep(s32 playernum) __attribute__((weak));
// test aid of the synthetic programs (their data twin defines it): a regenerating object's fade
// leaves no trace line.
void synthTraceRegenFade(s32 ticksLeft, s32 alpha) __attribute__((weak));
