#pragma once
// AI commands that test the running character, other characters, the current player, objects
// and the stage: each jumps to its label when its condition holds. The ones not built yet are
// stepped over by the run loop as commands without effect. Game thread only.
#include "game/chr/aicmd_flow.h"
#include "game/chr/aiservices.h" // the services the tests call
#include "types.h"

// As aicmdFlowRun, for the tests.
bool aicmdTestsRun(const AiRunner& runner, const u8* cmd, s32* label);
