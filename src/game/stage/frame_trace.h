#pragma once
// The order of a frame's passes, for the tests that check it: the stage cycle's passes (the
// player switches, the move step, the camera, sky and room passes, the debug views and
// overlays, the vertex store's load and tick steps) note their names here while a test holds
// the trace open, and a test's recording fakes note theirs in the same list. Nothing is kept
// while no trace is open. Game thread only.
#include <string>
#include <vector>

#include "types.h"

void frameTraceOpen(void);
// Closes the trace and hands over what it holds.
std::vector<std::string> frameTraceClose(void);
void frameTraceNote(const char* name);
// "name arg"
void frameTraceNoteArg(const char* name, s32 arg);
