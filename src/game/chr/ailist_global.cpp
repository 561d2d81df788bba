// The built-in AI lists, written from what each makes a character do. Each step's comment
// names the behaviour it encodes. Commands whose modules are not built yet are stepped over by
// length until those land. Conditional jumps search forward only, so a test that leads back
// to an earlier step jumps to a later label that holds the backward jump.
#include "game/chr/ailist.h"

namespace {

constexpr u8 kSelf = kChrIdSelf;
constexpr u8 kFirstClone = kChrIdFirstClone;
constexpr u8 AI_Stop = 8;
constexpr u8 AI_PlayAnimation = 10;
constexpr u8 AI_IFPlayingAnimation = 11;
constexpr u8 AI_PointAtTolv = 12;
constexpr u8 AI_LookSurprised = 13;
constexpr u8 AI_TRYSidestepping = 14;
constexpr u8 AI_TRYSideHopping = 15;
constexpr u8 AI_TRYSideRunning = 16;
constexpr u8 AI_TRYFiringWalk = 17;
constexpr u8 AI_TRYFiringRun = 18;
constexpr u8 AI_TRYFiringRoll = 19;
constexpr u8 AI_TRYFireOrAimAtTarget = 20;
constexpr u8 AI_TRYFireOrAimAtTargetKneel = 21;
constexpr u8 AI_TRYFireOrAimAtTargetUpdate = 22;
constexpr u8 AI_TRYFacingTarget = 23;
constexpr u8 AI_TRYThrowingGrenade = 26;
constexpr u8 AI_RunToPadPreset = 29;
constexpr u8 AI_ChrRemoveInstant = 35;
constexpr u8 AI_TRYTriggeringAlarmAtPad = 36;
constexpr u8 AI_TRYRunToTolv = 40;
constexpr u8 AI_IFImOnPatrolOrStopped = 47;
constexpr u8 AI_IFChrDyingOrDead = 48;
constexpr u8 AI_IFChrDoesNotExist = 49;
constexpr u8 AI_IFISeeTolv = 50;
constexpr u8 AI_SetNewRandom = 51;
constexpr u8 AI_IFRandomLessThan = 52;
constexpr u8 AI_IFRandomGreaterThan = 53;
constexpr u8 AI_IFIHeardTolv = 57;
constexpr u8 AI_IFISeeSomeoneShot = 58;
constexpr u8 AI_IFISeeSomeoneDie = 59;
constexpr u8 AI_IFIWasShotRecently = 62; // saw its target within the last 10 seconds
constexpr u8 AI_IFIHeardTolvRecently = 63;
constexpr u8 AI_IFIveNotBeenSeen = 65;
constexpr u8 AI_IFTolvMissedMe = 70;
constexpr u8 AI_IFMyDistanceToTolvGreaterThanDecimeter = 76;
constexpr u8 AI_IFChrDistanceToPadLessThanDecimeter = 77;
constexpr u8 AI_IFMyNumArghsLessThan = 120;
constexpr u8 AI_IFMyNumArghsGreaterThan = 121;
constexpr u8 AI_IFMyNumCloseArghsGreaterThan = 123;
constexpr u8 AI_SetMySpeedRating = 145;
constexpr u8 AI_SetMyAccuracyRating = 147;
constexpr u8 AI_SetMyFlags2 = 148;
constexpr u8 AI_UnsetMyFlags2 = 149;
constexpr u8 AI_IFMyFlags2Has = 150;
constexpr u8 AI_UnsetMychrflags = 158;
constexpr u8 AI_IFMychrflagsHas = 159;
constexpr u8 AI_MyTimerStart = 174;
constexpr u8 AI_IFMyTimerGreaterThanTicks = 180;
constexpr u8 AI_TRYGiveMeItem = 191;
constexpr u8 AI_TRYCloningChr = 193;
constexpr u8 AI_EndLevel = 210;

// Operand values.
constexpr u8 kAimOnlyAtPlayer = 0x21; // attack bits: the player, aim without firing
constexpr u8 kAtPlayer = 0x01;        // attack bits: the player
constexpr u8 kPadPresetHi = 9000 >> 8, kPadPresetLo = 9000 & 0xFF;
constexpr u8 kInvincible = 0x10; // CHRFLAG_INVINCIBLE, low byte of the flags word
constexpr u8 kPropTT33 = 205;
constexpr u8 kItemTT33 = 6;

// clang-format off

// 0: aims at the player once, then idles.
u8 m_AimAtTolv[] = {
    AI_TRYFireOrAimAtTarget, 0x00, 0x21, 0, 0, 0x01, // aim at the player without firing
    AI_Label, 0x01,
    AI_Label, 0x02,               // each tick
    AI_Yield,                     // idle
    AI_GotoFirst, 0x02,
    AI_EndList,
};

// 1: does nothing, yields forever.
u8 m_DeadAI[] = {
    AI_Label, 0x00,               // each tick
    AI_Yield,                     // idle
    AI_GotoFirst, 0x00,
    AI_EndList,
};

// 2: the standard guard's watch. Every behaviour it enters returns here.
u8 m_StandardGuard[] = {
    AI_Label, 0x01,                            // each tick
    AI_IFChrDyingOrDead, kSelf, 0x10,          // dying or dead: the dead list
    AI_IFImOnPatrolOrStopped, 0x02,            // free to look about
    AI_Yield,                                  // busy: wait
    AI_GotoFirst, 0x01,
    AI_Label, 0x02,
    AI_IFISeeTolv, 0x20,                       // sees the player: attack
    AI_IFIWasShotRecently, 0x21,               // saw its target lately: run to the player
    AI_IFIHeardTolvRecently, 0x22,             // heard the player lately: clone or run
    AI_IFTolvMissedMe, 0x23,                   // a near miss: attack or startle
    AI_IFISeeSomeoneShot, 0x21,                // someone shot or dying: run to the player
    AI_IFISeeSomeoneDie, 0x21,
    AI_IFPlayingAnimation, 0x03,               // an animation plays: let it
    AI_SetNewRandom,
    AI_IFRandomLessThan, 2, 0x24,              // now and then an idle animation
    AI_Label, 0x03,
    AI_Yield,
    AI_GotoFirst, 0x01,
    AI_Label, 0x10,
    AI_SetChrAiList, kSelf, 0, 1,              // dead
    AI_Label, 0x23,
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 127, 0x20,         // above 127: attack
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 10,             // else startle
    AI_Label, 0x20,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 6,              // attack
    AI_Label, 0x21,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 8,              // run to the player
    AI_Label, 0x22,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 11,             // clone or run
    AI_Label, 0x24,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 3,              // idle animation
    AI_EndList,
};

// 3: one of six idle animations, chosen by a random byte, from its first to its last frame,
// bits 0x18, a 16-tick blend; then back to the caller.
u8 m_IdleAnimations[] = {
    AI_SetNewRandom,              // draw a byte
    AI_IFRandomLessThan, 50, 0x01,
    AI_IFRandomLessThan, 100, 0x02,
    AI_IFRandomLessThan, 150, 0x03,
    AI_IFRandomLessThan, 200, 0x04,
    AI_IFRandomLessThan, 250, 0x05,
    AI_PlayAnimation, 0, 159, 0, 0, 0, 137, 0x18, 16, // 250 and up: sneeze
    AI_Return,
    AI_Label, 0x01,
    AI_PlayAnimation, 0, 154, 0, 0, 0, 193, 0x18, 16, // yawning
    AI_Return,
    AI_Label, 0x02,
    AI_PlayAnimation, 0, 155, 0, 0, 1, 38, 0x18, 16,  // swatting flies (294)
    AI_Return,
    AI_Label, 0x03,
    AI_PlayAnimation, 0, 156, 0, 0, 0, 183, 0x18, 16, // scratching a leg
    AI_Return,
    AI_Label, 0x04,
    AI_PlayAnimation, 0, 157, 0, 0, 0, 123, 0x18, 16, // scratching the rear
    AI_Return,
    AI_Label, 0x05,
    AI_PlayAnimation, 0, 158, 0, 0, 0, 56, 0x18, 16,  // adjusting the crotch
    AI_Return,
    AI_EndList,
};

// 4: the same with four typing animations, no bits.
u8 m_BashKeyboard[] = {
    AI_SetNewRandom,              // draw a byte
    AI_IFRandomLessThan, 60, 0x01,
    AI_IFRandomLessThan, 120, 0x02,
    AI_IFRandomLessThan, 180, 0x03,
    AI_PlayAnimation, 0, 175, 0, 0, 0, 89, 0, 16,     // 180 and up: right hand tapping
    AI_Return,
    AI_Label, 0x01,
    AI_PlayAnimation, 0, 172, 0, 0, 0, 69, 0, 16,     // right hand
    AI_Return,
    AI_Label, 0x02,
    AI_PlayAnimation, 0, 173, 0, 0, 0, 74, 0, 16,     // right hand, second
    AI_Return,
    AI_Label, 0x03,
    AI_PlayAnimation, 0, 174, 0, 0, 0, 79, 0, 16,     // left hand
    AI_Return,
    AI_EndList,
};

// 5: the standard guard without the dead test, hearing or idling; back to list 2 after.
u8 m_SimpleGuardDeaf[] = {
    AI_Label, 0x01,                            // each tick
    AI_IFImOnPatrolOrStopped, 0x02,            // free to look about
    AI_Yield,                                  // busy: wait
    AI_GotoFirst, 0x01,
    AI_Label, 0x02,
    AI_IFISeeTolv, 0x20,                       // sees the player: attack
    AI_IFIWasShotRecently, 0x21,               // saw its target lately: run to the player
    AI_IFTolvMissedMe, 0x23,                   // a near miss: attack or startle
    AI_IFISeeSomeoneShot, 0x21,                // someone shot or dying: run to the player
    AI_IFISeeSomeoneDie, 0x21,
    AI_Yield,
    AI_GotoFirst, 0x01,
    AI_Label, 0x23,
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 127, 0x20,         // even odds: attack
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 10,             // or startle
    AI_Label, 0x20,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 6,              // attack
    AI_Label, 0x21,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 8,              // run to the player
    AI_EndList,
};

// 6: one attack on the player, the first move of a cascade that starts; then back.
u8 m_AttackTolv[] = {
    AI_IFMyFlags2Has, 0x01, 0x01,              // attacked before: attack
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 32, 0x01,          // first time, above 32: attack
    AI_PointAtTolv,                            // first time: point at the player
    AI_SetMyFlags2, 0x01,
    AI_Return,
    AI_Label, 0x01,
    AI_SetMyFlags2, 0x01,
    AI_TRYThrowingGrenade, 0x02,               // a grenade
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 10, 0x10,
    AI_TRYFiringRoll, 0x02,                    // roll and fire
    AI_Label, 0x10,
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 10, 0x11,
    AI_TRYSideHopping, 0x02,                   // side hop
    AI_Label, 0x11,
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 25, 0x12,
    AI_TRYSidestepping, 0x02,                  // sidestep
    AI_Label, 0x12,
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 50, 0x13,
    AI_TRYSideRunning, 0x02,                   // side run
    AI_Label, 0x13,
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 64, 0x14,
    AI_TRYFiringWalk, 0x02,                    // walk and fire
    AI_Label, 0x14,
    AI_IFRandomGreaterThan, 127, 0x15,         // the same byte
    AI_TRYFiringRun, 0x02,                     // run and fire
    AI_Label, 0x15,
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 127, 0x16,
    AI_TRYFireOrAimAtTarget, 0, kAtPlayer, 0, 0, 0x02, // fire standing
    AI_GotoNext, 0x02,
    AI_Label, 0x16,
    AI_TRYFireOrAimAtTargetKneel, 0, kAtPlayer, 0, 0, 0x02, // or kneeling
    AI_Label, 0x02,
    AI_Return,                                 // back to the caller
    AI_EndList,
};

// 7: the simplest guard: attacks on sight, runs to the player on any other sign.
u8 m_SimpleGuard[] = {
    AI_Label, 0x01,                            // each tick
    AI_IFISeeTolv, 0x20,                       // sees the player: attack
    AI_IFIWasShotRecently, 0x21,               // any other sign: run to the player
    AI_IFIHeardTolvRecently, 0x21,
    AI_IFTolvMissedMe, 0x21,
    AI_IFISeeSomeoneShot, 0x21,
    AI_IFISeeSomeoneDie, 0x21,
    AI_Yield,
    AI_GotoFirst, 0x01,
    AI_Label, 0x20,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 6,              // attack
    AI_Label, 0x21,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 8,              // run to the player
    AI_EndList,
};

// 8: runs to the player until it stops, attacking if it sees the player on the way.
u8 m_RunToTolv[] = {
    AI_SetMyFlags2, 0x01,
    AI_TRYRunToTolv, 0x01,                     // run to the player
    AI_Return,                                 // refused: back at once
    AI_Label, 0x01,
    AI_Label, 0x02,                            // each tick while running
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x03,            // stopped: back
    AI_IFISeeTolv, 0x04,                       // sees the player: attack
    AI_GotoFirst, 0x02,
    AI_Label, 0x03,
    AI_Return,
    AI_Label, 0x04,
    AI_SetChrAiList, kSelf, 0, 6,
    AI_EndList,
};

// 9: a guard that runs to its pad preset to raise the alarm once alerted.
u8 m_SimpleGuardAlarmRaiser[] = {
    AI_Label, 0x01,                            // each tick
    AI_IFImOnPatrolOrStopped, 0x02,            // idle: watch
    AI_Yield,                                  // busy: wait
    AI_GotoFirst, 0x01,
    AI_Label, 0x02,
    AI_IFISeeTolv, 0x10,                       // sees the player: to the alarm
    AI_IFMyNumCloseArghsGreaterThan, 0, 0x03,  // a close argh, a sound, a shot or a death
    AI_IFIHeardTolv, 0x03,
    AI_IFISeeSomeoneShot, 0x03,
    AI_IFISeeSomeoneDie, 0x03,
    AI_Yield,
    AI_GotoFirst, 0x01,
    AI_Label, 0x03,
    AI_IFMyNumArghsGreaterThan, 0, 0x10,       // hit already: no surprise
    AI_LookSurprised,                          // looks surprised
    AI_Label, 0x04,                            // until that is over
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x10,
    AI_GotoFirst, 0x04,
    AI_Label, 0x10,
    AI_RunToPadPreset,                         // run to the pad preset
    AI_Label, 0x11,                            // until it stops
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x12,
    AI_GotoFirst, 0x11,
    AI_Label, 0x12,
    AI_IFChrDistanceToPadLessThanDecimeter, kSelf, 0, 10, kPadPresetHi, kPadPresetLo, 0x13, // within 100
    AI_GotoNext, 0x20,                         // too far: to the player
    AI_Label, 0x13,
    AI_TRYTriggeringAlarmAtPad, kPadPresetHi, kPadPresetLo, 0x14, // raise the alarm
    AI_GotoNext, 0x20,
    AI_Label, 0x14,
    AI_Label, 0x15,                            // until that is done
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x20,
    AI_GotoFirst, 0x15,
    AI_Label, 0x20,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 8,              // run to the player
    AI_EndList,
};

// 10: startled, then runs to the player.
u8 m_StartleAndRunToTolv[] = {
    AI_LookSurprised,                          // looks surprised
    AI_Label, 0x01,                            // until that is over
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x02,
    AI_GotoFirst, 0x01,
    AI_Label, 0x02,
    AI_SetChrAiList, kSelf, 0, 8,              // run to the player
    AI_EndList,
};

// 11: heard the player: sends a clone if unseen and none is out, else runs to the player.
u8 m_TryCloneSendOrRunToTolv[] = {
    AI_SetMyFlags2, 0x01,
    AI_IFIveNotBeenSeen, 0x01,
    AI_SetChrAiList, kSelf, 0, 8,              // has been on screen: run to the player
    AI_Label, 0x01,
    AI_IFChrDoesNotExist, kFirstClone, 0x02,
    AI_SetChrAiList, kSelf, 0, 2,              // its clone is out: back to watching
    AI_Label, 0x02,
    AI_TRYCloningChr, kSelf, 0, 12, 0x03,      // send a clone
    AI_SetChrAiList, kSelf, 0, 8,              // no clone: run to the player
    AI_Label, 0x03,
    AI_SetChrAiList, kSelf, 0, 2,              // sent: back to watching
    AI_EndList,
};

// 12: returns to the standard guard and runs to the player.
u8 m_StandardClone[] = {
    AI_SetReturnAiList, 0, 2,     // return list 2
    AI_SetChrAiList, kSelf, 0, 8, // run to the player
    AI_EndList,
};

// 13: a pursuer: runs at the player, attacks on sight, and between runs dashes or watches.
u8 m_RunToTolvPersistent[] = {
    AI_Label, 0x01,                            // a new run
    AI_TRYRunToTolv, 0x02,
    AI_Label, 0x02,                            // each tick while running
    AI_Yield,
    AI_IFISeeTolv, 0x10,                       // sees the player: attack
    AI_IFImOnPatrolOrStopped, 0x20,            // stopped: the stop step
    AI_GotoFirst, 0x02,
    AI_Label, 0x10,                            // attack
    AI_IFMyNumArghsLessThan, 6, 0x11,
    AI_UnsetMychrflags, 0, 0, 0, kInvincible,  // 6 arghs or more: no longer invincible
    AI_Label, 0x11,
    AI_SetNewRandom,                           // one byte for the cascade
    AI_IFRandomGreaterThan, 10, 0x12,
    AI_TRYThrowingGrenade, 0x20,               // a grenade
    AI_Label, 0x12,
    AI_IFRandomGreaterThan, 50, 0x13,
    AI_TRYSidestepping, 0x20,                  // sidestep
    AI_Label, 0x13,
    AI_IFRandomGreaterThan, 60, 0x14,
    AI_TRYFiringRoll, 0x20,                    // roll and fire
    AI_Label, 0x14,
    AI_IFRandomGreaterThan, 80, 0x15,
    AI_TRYFiringRoll, 0x20,                    // roll and fire again
    AI_Label, 0x15,
    AI_IFRandomGreaterThan, 100, 0x16,
    AI_TRYFiringWalk, 0x20,                    // walk and fire
    AI_Label, 0x16,
    AI_IFRandomGreaterThan, 150, 0x17,
    AI_TRYFiringRun, 0x20,                     // run and fire
    AI_Label, 0x17,
    AI_IFRandomGreaterThan, 200, 0x18,
    AI_TRYFireOrAimAtTarget, 0, kAtPlayer, 0, 0, 0x20, // fire standing
    AI_GotoNext, 0x20,
    AI_Label, 0x18,
    AI_TRYFireOrAimAtTargetKneel, 0, kAtPlayer, 0, 0, 0x20, // else kneeling
    AI_Label, 0x20,                            // the stop step
    AI_IFISeeTolv, 0x40,                       // sees the player: watch
    AI_SetNewRandom,
    AI_IFRandomGreaterThan, 160, 0x40,         // above 160: watch
    AI_Label, 0x30,                            // else a dash
    AI_TRYRunToTolv, 0x31,
    AI_Label, 0x31,
    AI_MyTimerStart,
    AI_Label, 0x32,                            // at most 60 ticks, until it stops
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x33,
    AI_IFMyTimerGreaterThanTicks, 0, 0, 60, 0x33,
    AI_GotoFirst, 0x32,
    AI_Label, 0x33,
    AI_Stop,
    AI_SetNewRandom,
    AI_UnsetMyFlags2, 0x04,
    AI_IFRandomGreaterThan, 160, 0x34,
    AI_SetMyFlags2, 0x04,                      // 160 or less: dash again later
    AI_Label, 0x34,
    AI_MyTimerStart,
    AI_Label, 0x35,                            // stands watching up to 600 ticks
    AI_Yield,
    AI_IFISeeTolv, 0x40,                       // sees the player or a near miss: watch
    AI_IFTolvMissedMe, 0x40,
    AI_IFMyTimerGreaterThanTicks, 0, 0x02, 0x58, 0x36, // 600 ticks
    AI_GotoFirst, 0x35,
    AI_Label, 0x36,
    AI_IFMyFlags2Has, 0x04, 0x37,
    AI_GotoFirst, 0x01,                        // a new run
    AI_Label, 0x37,
    AI_GotoFirst, 0x30,                        // or another dash
    AI_Label, 0x40,                            // the watch loop, each tick
    AI_Yield,
    AI_PRINT,
    AI_IFMyNumArghsLessThan, 6, 0x41,
    AI_IFMychrflagsHas, 0, 0, 0, kInvincible, 0x43, // 6 arghs and invincible: attack now
    AI_Label, 0x41,
    AI_IFImOnPatrolOrStopped, 0x42,
    AI_IFMyDistanceToTolvGreaterThanDecimeter, 0, 200, 0x4F, // moving, player beyond 2000: run
    AI_GotoFirst, 0x40,
    AI_Label, 0x42,                            // stopped
    AI_IFISeeTolv, 0x4E,                       // sees the player: attack
    AI_GotoFirst, 0x20,                        // else the stop step
    AI_Label, 0x43,
    AI_UnsetMychrflags, 0, 0, 0, kInvincible,
    AI_GotoFirst, 0x10,                        // attack at once
    AI_Label, 0x4E,
    AI_GotoFirst, 0x10,
    AI_Label, 0x4F,
    AI_GotoFirst, 0x01,
    AI_EndList,
};

// 14: starts its timer, waits until it passes 60 ticks, returns.
u8 m_WaitOneSecond[] = {
    AI_MyTimerStart,              // start the timer
    AI_Label, 0x01,               // each tick
    AI_Yield,                     // wait
    AI_IFMyTimerGreaterThanTicks, 0, 0, 60, 0x02, // past 60 ticks: done
    AI_GotoFirst, 0x01,
    AI_Label, 0x02,
    AI_Return,                    // back to the caller
    AI_EndList,
};

// 15: ends the stage and goes idle.
u8 m_EndLevel[] = {
    AI_EndLevel,                  // end the stage
    AI_SetChrAiList, kSelf, 0, 1, // then do nothing
    AI_EndList,
};

// 16: draws a pistol and opens fire on the player, then runs after the player.
u8 m_DrawPistolAndAttackTolv[] = {
    AI_SetMySpeedRating, 40,
    AI_SetMyAccuracyRating, 50,
    AI_TRYFacingTarget, 0, kAtPlayer, 0, 0, 0x01, // turn to face the player
    AI_Label, 0x01,
    AI_MyTimerStart,
    AI_Label, 0x02,                            // 20 ticks
    AI_Yield,
    AI_IFMyTimerGreaterThanTicks, 0, 0, 20, 0x03,
    AI_GotoFirst, 0x02,
    AI_Label, 0x03,
    AI_PlayAnimation, 0, 66, 0, 0, 0, 20, 0x04, 16, // draw a one-handed weapon fast
    AI_Label, 0x04,                            // until it is over
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x05,
    AI_GotoFirst, 0x04,
    AI_Label, 0x05,
    AI_TRYGiveMeItem, 0, kPropTT33, kItemTT33, 0, 0, 0, 0, 0x06, // the pistol
    AI_Label, 0x06,
    AI_TRYFireOrAimAtTarget, 0, kAimOnlyAtPlayer, 0, 0, 0x07, // aim at the player
    AI_Label, 0x07,
    AI_TRYFireOrAimAtTargetUpdate, 0, kAtPlayer, 0, 0, 0x08,  // and fire
    AI_Label, 0x08,                            // until it stops
    AI_Yield,
    AI_IFImOnPatrolOrStopped, 0x09,
    AI_GotoFirst, 0x08,
    AI_Label, 0x09,
    AI_SetReturnAiList, 0, 2,
    AI_SetChrAiList, kSelf, 0, 8,              // run to the player
    AI_EndList,
};

// 17: removes itself at once and goes idle.
u8 m_RemoveSelf[] = {
    AI_ChrRemoveInstant, kSelf,   // removed at its next tick
    AI_SetChrAiList, kSelf, 0, 1, // meanwhile do nothing
    AI_EndList,
};

// clang-format on

AIListRecord s_globalLists[] = {
    {m_AimAtTolv, 0, sizeof m_AimAtTolv},
    {m_DeadAI, 1, sizeof m_DeadAI},
    {m_StandardGuard, 2, sizeof m_StandardGuard},
    {m_IdleAnimations, 3, sizeof m_IdleAnimations},
    {m_BashKeyboard, 4, sizeof m_BashKeyboard},
    {m_SimpleGuardDeaf, 5, sizeof m_SimpleGuardDeaf},
    {m_AttackTolv, 6, sizeof m_AttackTolv},
    {m_SimpleGuard, 7, sizeof m_SimpleGuard},
    {m_RunToTolv, 8, sizeof m_RunToTolv},
    {m_SimpleGuardAlarmRaiser, 9, sizeof m_SimpleGuardAlarmRaiser},
    {m_StartleAndRunToTolv, 10, sizeof m_StartleAndRunToTolv},
    {m_TryCloneSendOrRunToTolv, 11, sizeof m_TryCloneSendOrRunToTolv},
    {m_StandardClone, 12, sizeof m_StandardClone},
    {m_RunToTolvPersistent, 13, sizeof m_RunToTolvPersistent},
    {m_WaitOneSecond, 14, sizeof m_WaitOneSecond},
    {m_EndLevel, 15, sizeof m_EndLevel},
    {m_DrawPistolAndAttackTolv, 16, sizeof m_DrawPistolAndAttackTolv},
    {m_RemoveSelf, 17, sizeof m_RemoveSelf},
    {nullptr, 0, 0},
};

} // namespace

AIListRecord* g_GlobalAILists = s_globalLists;
