#pragma once
// Console memory: 16 MiB at 0x70000000 with its mirror at 0x80000000.
#include "types.h"

u32 dramReserve(void);
