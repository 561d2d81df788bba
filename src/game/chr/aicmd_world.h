#pragma once
// AI commands through which lists drive the world rather than a character: objects, doors and
// monitors, the alarm, the gas and the HUD countdown, HUD texts, the eight sound channels and the
// music slots, vehicles and aircraft on their paths, the scripted camera and screen fades, the
// player's controls, weapons and fate, and the end of the stage. The run loop hands each command the other
// modules do not take here. Game thread only.
#include "game/chr/aicmd_flow.h"
#include "types.h"

// As aicmdFlowRun, for these commands.
bool aicmdWorldRun(const AiRunner& runner, const u8* cmd, s32* label);
