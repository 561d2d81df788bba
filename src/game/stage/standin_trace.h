#pragma once
// Stand-ins of modules not built yet note the calls they receive here, so that the order in
// which the stage code drives them can be checked. Nothing is kept while no trace is open.
// Game thread only.
#include <string>
#include <vector>

#include "types.h"

void standinTraceOpen(void);
// Closes the trace and hands over what it holds.
std::vector<std::string> standinTraceClose(void);
void standinNote(const char* name);
// "name arg"
void standinNoteArg(const char* name, s32 arg);
