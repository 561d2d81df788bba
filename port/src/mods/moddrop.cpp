// Stand-in for the mod drop intake: dropped files and bare paths are ignored.
#include "mods/moddrop.h"

// Dropped mods are not taken in yet; bare paths on the command line are ignored.
void moddropBootArgs(int, char**) {}
void moddropBootReport(void) {}
