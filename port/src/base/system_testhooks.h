#pragma once
// Seams for tests of the host services. The program itself never calls these.
#include "types.h"

// While held, the log writer thread drains nothing; lines pile up in the ring. Returns once
// the writer is parked (at once when no writer runs). sysLogDrain still drains on demand.
void sysLogTestHoldWriter(int hold);

// Makes "$E/" (and the fallback of "$S/") stand for `dir`. Only effective before the first
// path is resolved or the executable's folder is asked for.
void sysTestSetExeDir(const char* dir);
