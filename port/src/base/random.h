#pragma once
// The game's pseudo-random numbers: the gameplay generator, the one object deformation
// uses, and a step over a state the caller keeps. All share one 64-bit shift-and-xor step,
// so a seed gives the same sequence as on the console.
//
// Switches, read once at first use: QF_RSEED (hex digits) replaces every seed given to
// randomSetSeed; QF_D318R prints the seeding, and when it begins with "1" also the first
// 4,000 calls of randomGetNext, with the console debug print.
#include "types.h"

extern u64 g_randomSeed;
extern u64 g_chrObjRandomSeed;

u32 randomGetNext(void);
void randomSetSeed(u32 seed);
u32 randomGetNextFrom(u64* state);

u32 chrObjRandomGetNext(void);
void chrObjRandomSetSeed(u32 seed);
