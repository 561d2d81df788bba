#include "kernel.h"

// Placeholder until the kernel lands.
void portKernelInit(void) {}
