#pragma once
// Host services everything else stands on: the log, fatal exit, console debug print, trace
// files, clocks, sleep and the "$S/" and "$E/" path roots. Usable before anything else is
// initialised: before the log file is open, lines go to standard error only.
#include "types.h"

enum LogLevel {
    LOG_ERROR = 0,
    LOG_WARNING = 1,
    LOG_NOTE = 2,
    LOG_INFO = 3,
    LOG_DEBUG = 4,
};

void sysLogPrintf(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void sysLogOpenFile(void);
void sysLogDrain(int flush);
void* sysLogThread(void* arg);
void sysLogCloseFile(void);
void sysAppendFileAsync(const char* path, const char* text);
[[noreturn]] void sysFatalError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Fuzz harnesses only: called with the fatal line once it is written, instead of ending the
// process; it must not return (a harness jumps back to its own frame). Null restores the end.
void sysSetFatalHandlerForFuzzing(void (*handler)(const char* line));
void sysLogClockCorrelation(void);
// For the crash report's signal handler: drains queued lines to both outputs (waiting at most
// 200 ms for a writer in the middle of a batch), keeps the output locked for the rest of the
// process, and returns the log file's descriptor for the report to be appended with write(2),
// or -1 when there is no log file.
int sysLogCrashDrain(void);

void osSyncPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int qfTracePrintf(const char* path, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

u64 sysGetMicroseconds(void);
s64 sysGetTime(void);
void sysSleep(u64 micros);
// Sleeps until sysGetMicroseconds() reaches monoUs (returns at once when it has); a signal does
// not cut the sleep short. The wake-up comes some tens of microseconds late, more on a busy
// machine: waits that must end on time spin their last stretch.
void sysSleepUntilUs(u64 monoUs);
void sysTimerReassert(void);
void sysCpuRelax(void);

const char* sysResolvePath(const char* path);
const char* sysGetExeDir(void);
const void* sysImageBase(void);

// 1 when standard error goes to a regular file or a pipe (no person is watching it); a
// missing or broken handle counts as a terminal.
int sysStderrIsFileOrPipe(void);
