#pragma once
// The console-style boot on the game's main console thread (thread 3): idle and monitor
// threads, the boot arguments, the scheduler and the game thread's frame queue, then the game.
#include "PR/os.h"

extern OSThread mainThread;
extern OSThread idleThread;
extern OSThread rmonThread;

// Body of console thread 3, started by the process entry.
void mainproc(void* arg);
