// Stand-in for the crash report: fatal signals keep their default action.
#include "boot/crash.h"

// The crash report is not written yet: fatal signals keep their default action.
void crashInit(void) {}
void crashShutdown(void) {}
