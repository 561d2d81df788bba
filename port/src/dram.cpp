#include "dram.h"

// Placeholder until console memory is mapped.
u32 dramReserve(void) { return 0x70000000; }
