#pragma once
// The console kernel on host threads: tick thread, timers, watchdog.

void portKernelInit(void);
