#pragma once
// AI commands that make a character do something: stop, kneel, react, step, hop, roll, fire and
// aim, hit others, drop and receive items, go to pads, characters and the player, patrol,
// surrender, remove itself, raise the alarm, choose a pad near a waypoint, spawn and clone
// characters, teleport, and hide or show everyone. Most only start an action for the action
// dispatcher. The run loop hands each command the other modules do not take here.
// Game thread only.
#include "game/chr/aicmd_flow.h"
#include "types.h"

// As aicmdFlowRun, for these commands.
bool aicmdActionsRun(const AiRunner& runner, const u8* cmd, s32* label);
// True for the commands that make something: a dropped item, a weapon or hat given, a spawned
// or cloned character. The run loop bounds how many of them one run may carry out.
bool aicmdActionsCreates(u8 op);
