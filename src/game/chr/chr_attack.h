#pragma once
// Stand-in for the standing and kneeling attacks: each call notes itself in the stand-in trace
// with its attack type and target and answers as g_AttackStandInAnswer says; no attack starts.
// Game thread only.
#include "types.h"

struct ChrRecord;

// Starts a standing or kneeling attack on the target the type bits (ATTACKTYPE) and id name;
// 1 when it started. Noted as "actor_aim_at_actor <type>" / "actor_kneel_aim_at_actor <type>"
// and "... target <id>".
s32 actor_aim_at_actor(ChrRecord* chr, u32 attacktype, s32 targetid);
s32 actor_kneel_aim_at_actor(ChrRecord* chr, u32 attacktype, s32 targetid);

// What the calls above answer (tests); 0 at start.
extern s32 g_AttackStandInAnswer;
