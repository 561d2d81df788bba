#pragma once
// The process entry, the command-line store every module queries, and the exit path.

extern "C" int SDL_main(int argc, char** argv);

void sysSetArgs(int argc, char** argv);
int sysArgCount(void);
const char* sysArgAt(int i);
int sysArgCheck(const char* arg);
const char* sysArgGetString(const char* arg);
const char* sysGetTokenString(void);

void portAllUnlockedApply(void);
void portExtendedMpRosterApply(void);
void portAtExit(void);
int sysRelaunchSelf(void);
[[noreturn]] void sysExit(int code);

// 1 when a start-up failure may show a message box: only for a person at a terminal or
// desktop (standard error not a file or pipe) and not with QF_NOMSGBOX set.
int sysMessageBoxWanted(void);

// The banner "--version" and "--help" print (also used by the crash report).
void sysPrintBanner(void);
