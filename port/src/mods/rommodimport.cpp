#include "rommod.h"

// Pending mod folders are not imported yet.
int rommodImportPending(void) {
    return 0;
}
