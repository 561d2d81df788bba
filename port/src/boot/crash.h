#pragma once
// The crash report: a handler for the fatal signals that writes a report with registers,
// stack words, modules and a backtrace of the faulting thread to the log and to
// "tamro.crash.log" in the working folder, then ends the process by the same signal.
#include "types.h"

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an alternate
// stack for the calling thread (once: a second call keeps the first installation), then
// honours QF_CRASHTEST: n > 0 faults deliberately after min(n, 64) nested calls.
void crashInit(void);

// Puts back the signal actions found by crashInit.
void crashShutdown(void);

// Gives the calling thread its own alternate signal stack, so that the overflow of its
// stack is reported too. crashInit does it for its caller.
void crashThreadInit(void);

// Logs the stacks of the listed threads of this process (host thread ids and names, "?"
// without names), up to 8 frames each. Each thread writes its own stack from a signal
// handler; one that does not answer within a quarter of a second is listed without frames.
void crashDumpThreads(const u32* tids, const char* const* names, int count);

// The deliberate access fault of QF_CRASHTEST (one call deep), for tests.
void crashTestFaultForTests(void);

// The real-time signal that asks a thread to write its own stack; threads leave it unblocked.
int crashDumpSignal(void);
