#pragma once
// The console-style boot that runs on the game's main console thread.
#include "PR/os.h"

extern OSThread mainThread;

void mainproc(void* arg);
