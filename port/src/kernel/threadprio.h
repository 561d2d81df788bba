#pragma once
// Host thread priorities, only when QF_THREADPRIO=1.

// Raises the calling host thread: level below 2 to above normal, 2 and above to highest.
// `role` names the thread in the log ("tick", "sched", "main", "audio", "render").
void sysThreadRaisePriority(const char* role, int level);
