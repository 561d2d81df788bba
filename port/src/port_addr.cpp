#include "port_addr.h"

// Placeholder until the address scheme lands.
void portAddrInit(void) {}
