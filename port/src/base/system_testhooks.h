#pragma once
// Seams for tests of the host services. The program itself never calls these.
#include "types.h"

// While held, the log writer thread drains nothing; lines pile up in the ring. Returns once
// the writer is parked (at once when no writer runs). sysLogDrain still drains on demand.
void sysLogTestHoldWriter(int hold);

// Makes "$E/" (and the fallback of "$S/") stand for `dir` from now on; "" or null gives back the
// executable's own folder. Call it while no other thread resolves paths.
void sysTestSetExeDir(const char* dir);
