// Stand-in for the mod import: pending mod folders are not imported.
#include "mods/rommod.h"

// Pending mod folders are not imported yet.
int rommodImportPending(void) {
    return 0;
}
