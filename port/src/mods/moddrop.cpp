#include "moddrop.h"

// Dropped mods are not taken in yet; bare paths on the command line are ignored.
void moddropBootArgs(int, char**) {}
void moddropBootReport(void) {}
